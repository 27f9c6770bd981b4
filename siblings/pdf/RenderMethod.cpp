#include "siblings/pdf/RenderMethod.h"

#include <array>
#include <charconv>
#include <limits>

namespace Pixmora::Kernel::Codecs::Siblings {

namespace {

// Past this the larger page is drawn in bands, which gs keeps in memory (-sBandListStorage), so
// that the file-size limit only has to allow for the output.
constexpr uint64_t kMostWholePage = uint64_t{256} << 20;

// The page drawn larger: four bytes a pixel (pngalpha's depth, and more than png16m's), rows
// padded to 8 bytes.
uint64_t LargePageBytes(const RenderMethod& method) {
    const uint64_t width = uint64_t{method.width} * method.factor;
    const uint64_t height = uint64_t{method.height} * method.factor;
    return (width * 4 + 7) / 8 * 8 * height;
}

bool DrawnWhole(const RenderMethod& method) {
    return (method.png || method.factor > 1) && LargePageBytes(method) <= kMostWholePage;
}

} // namespace

std::string GsNumber(double value) {
    std::array<char, 64> text{};
    const auto [end, error] =
        std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 6);
    return error == std::errc() ? std::string(text.data(), end) : std::string("0");
}

RenderMethod MethodFor(uint32_t antialias, bool alpha, uint32_t width, uint32_t height) {
    RenderMethod method;
    method.width = width;
    method.height = height;
    method.alpha = alpha;
    method.factor = antialias <= 1 ? 1 : antialias < 4 ? 2 : 4;
    constexpr uint64_t kMostSide = std::numeric_limits<int32_t>::max();
    while (method.factor > 1 && (uint64_t{width} * method.factor > kMostSide ||
                                 uint64_t{height} * method.factor > kMostSide)) {
        method.factor /= 2;
    }
#ifdef PIXMORA_PDF_TIFF
    method.tiff = !alpha && method.factor > 1;
#endif
    method.png = alpha || (method.factor > 1 && !method.tiff);
    return method;
}

namespace {

// The device and its parameters, whichever way they reach gs.
struct Device {
    const char* name;
    std::string resolution;
    std::string width;
    std::string height;
    uint32_t factor;
    uint64_t maxBitmap; // 0: gs's own
};

Device DeviceFor(const RenderMethod& method, double dpi) {
    const uint32_t f = method.factor;
    return {method.alpha  ? "pngalpha"
            : method.tiff ? "tiffscaled24"
            : method.png  ? "png16m"
                          : "ppmraw",
            GsNumber(dpi * f), std::to_string(uint64_t{method.width} * f),
            std::to_string(uint64_t{method.height} * f), f,
            // gs bands a page far smaller than this by default; one bitmap is faster.
            DrawnWhole(method) ? LargePageBytes(method) + (1 << 20) : 0};
}

} // namespace

std::vector<std::string> DeviceArguments(const RenderMethod& method, double dpi) {
    const Device device = DeviceFor(method, dpi);
    std::vector<std::string> arguments = {
        std::string("-sDEVICE=") + device.name,
        // The downscaler does the anti-aliasing; gs's own would only cost time (and pngalpha has
        // it on by default).
        "-dTextAlphaBits=1",
        "-dGraphicsAlphaBits=1",
        "-r" + device.resolution,
        "-g" + device.width + "x" + device.height,
        "-sBandListStorage=memory",
    };
    if (device.factor > 1) {
        arguments.push_back("-dDownScaleFactor=" + std::to_string(device.factor));
    }
    if (method.tiff) {
        arguments.push_back("-sCompression=none");
    }
    if (device.maxBitmap != 0) {
        arguments.push_back("-dMaxBitmap=" + std::to_string(device.maxBitmap));
    }
    return arguments;
}

std::string DevicePostScript(const RenderMethod& method, double dpi) {
    const Device device = DeviceFor(method, dpi);
    // As gs's start-up puts the command line's switches into the device before it selects it;
    // LastPage as -dLastPage=1 does.
    std::string text = "/HWResolution [" + device.resolution + " " + device.resolution +
                       "] /HWSize [" + device.width + " " + device.height +
                       "] /TextAlphaBits 1 /GraphicsAlphaBits 1 /BandListStorage (memory)";
    if (device.factor > 1) {
        text += " /DownScaleFactor " + std::to_string(device.factor);
    }
    if (method.tiff) {
        text += " /Compression (none)";
    }
    if (device.maxBitmap != 0) {
        text += " /MaxBitmap " + std::to_string(device.maxBitmap);
    }
    // selectdevice finds the same device again and sets the screen, stroke and fill adjustment for
    // its resolution, as gs's start-up does for the device of the command line.
    text += std::string(" /LastPage 1 (") + device.name + ") finddevice putdeviceprops pop (" +
            device.name + ") selectdevice\n";
    return text;
}

uint64_t OutputBytes(const RenderMethod& method) {
    const uint64_t channels = method.alpha ? 4 : 3;
    const uint64_t raw = (uint64_t{method.width} * channels + 1) * method.height;
    if (method.tiff) {
        return raw + (64 << 10); // rows without the PNG filter byte; the header, tags, profile
    }
    if (!method.png) {
        return raw + 32; // the header, and rows without the PNG filter byte
    }
    // Rows with their filter byte, deflate's worst case for data that does not compress (under
    // 0.1%) and the chunks' frames every 8 KiB, under 1/256 together; gs's colour profile and the
    // other chunks under 64 KiB.
    return raw + raw / 256 + (64 << 10);
}

uint64_t DrawingBytes(const RenderMethod& method) {
    return DrawnWhole(method) ? LargePageBytes(method) : 0;
}

} // namespace Pixmora::Kernel::Codecs::Siblings
