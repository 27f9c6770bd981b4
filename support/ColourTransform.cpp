#include "support/ColourTransform.h"

#include "host/CodecSettings.h"

#include <lcms2.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <system_error>
#include <thread>
#include <tuple>
#include <vector>

namespace Pixmora::Kernel::Codecs {

namespace {

// Below this many pixels (a few milliseconds of work) a run is converted on the calling thread:
// starting a thread costs more than it saves.
constexpr size_t kThreadedRun = size_t{1} << 16;
constexpr unsigned kMaxThreads = 32;

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(static_cast<cmsHPROFILE>(p)); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

Profile OpenProfile(const std::string& path, const char* fallback) {
    const std::string& file = path.empty() ? std::string(fallback) : path;
    return Profile(cmsOpenProfileFromFile(file.c_str(), "r"));
}

// The renderer's own conversion: LittleCMS with relative colorimetric intent, black point
// compensation and the precise table (measured against its pixels: identical; the default
// table is up to 12 off). The one-pixel cache is off, so that many threads may share the
// transform (it is only read while it converts), and on photos the cache's compare costs more
// than its hits save.
void* BuildTransform(ColourTransform::Direction direction, void* cmyk, void* rgb) {
    const cmsUInt32Number flags =
        cmsFLAGS_BLACKPOINTCOMPENSATION | cmsFLAGS_HIGHRESPRECALC | cmsFLAGS_NOCACHE;
    const bool toRgb = direction == ColourTransform::Direction::CmykToRgb;
    return cmsCreateTransform(toRgb ? cmyk : rgb, toRgb ? TYPE_CMYK_8 : TYPE_RGB_8,
                              toRgb ? rgb : cmyk, toRgb ? TYPE_RGB_8 : TYPE_CMYK_8,
                              INTENT_RELATIVE_COLORIMETRIC, flags);
}

void DeviceCmykToRgb(const uint8_t* in, uint8_t* out, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, in += 4, out += 3) {
        for (int c = 0; c < 3; ++c) {
            out[c] = static_cast<uint8_t>(255 - std::min(255, in[c] + in[3]));
        }
    }
}

void DeviceRgbToCmyk(const uint8_t* in, uint8_t* out, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i, in += 3, out += 4) {
        const uint8_t k = static_cast<uint8_t>(255 - std::max({in[0], in[1], in[2]}));
        for (int c = 0; c < 3; ++c) {
            out[c] = static_cast<uint8_t>(255 - in[c] - k);
        }
        out[3] = k;
    }
}

} // namespace

// The opened profiles, kept from the first ask to the first conversion.
struct ColourTransform::Profiles {
    Profile cmyk;
    Profile rgb;
};

const char* DefaultCmykProfilePath() {
    return "/usr/share/color/icc/ghostscript/default_cmyk.icc";
}
const char* DefaultRgbProfilePath() {
    return "/usr/share/color/icc/ghostscript/default_rgb.icc";
}

ColourProfiles SettingsProfiles() {
    return ColourProfiles{CodecSettings::CmykProfile(), CodecSettings::RgbProfile()};
}

std::shared_ptr<const ColourTransform> ColourTransform::Get(Direction direction,
                                                            const ColourProfiles& profiles) {
    // One object per pair and direction. Only the profiles are opened here (cheap); the table is
    // built by the first conversion.
    static std::mutex mutex;
    static std::map<std::tuple<int, std::string, std::string>,
                    std::shared_ptr<const ColourTransform>>
        cache;
    std::lock_guard lock(mutex);
    auto key = std::make_tuple(static_cast<int>(direction), profiles.cmyk, profiles.rgb);
    auto found = cache.find(key);
    if (found != cache.end()) {
        return found->second;
    }
    auto opened = std::make_unique<Profiles>();
    opened->cmyk = OpenProfile(profiles.cmyk, DefaultCmykProfilePath());
    opened->rgb = OpenProfile(profiles.rgb, DefaultRgbProfilePath());
    std::shared_ptr<const ColourTransform> made(new ColourTransform(direction, std::move(opened)));
    cache.emplace(std::move(key), made);
    return made;
}

ColourTransform::ColourTransform(Direction direction, std::unique_ptr<Profiles> profiles)
    : direction_(direction), managed_(profiles->cmyk && profiles->rgb &&
                                      cmsGetColorSpace(profiles->cmyk.get()) == cmsSigCmykData &&
                                      cmsGetColorSpace(profiles->rgb.get()) == cmsSigRgbData),
      profiles_(std::move(profiles)) {}

void* ColourTransform::Handle() const {
    std::call_once(built_, [this] {
        if (managed_) {
            handle_ = BuildTransform(direction_, profiles_->cmyk.get(), profiles_->rgb.get());
        }
        profiles_.reset();
    });
    return handle_;
}

ColourTransform::~ColourTransform() {
    if (handle_ != nullptr) {
        cmsDeleteTransform(static_cast<cmsHTRANSFORM>(handle_));
    }
}

void ColourTransform::ConvertRun(void* handle, const uint8_t* in, uint8_t* out,
                                 size_t pixels) const {
    if (handle == nullptr) {
        if (direction_ == Direction::CmykToRgb) {
            DeviceCmykToRgb(in, out, pixels);
        } else {
            DeviceRgbToCmyk(in, out, pixels);
        }
        return;
    }
    // cmsDoTransform counts in cmsUInt32Number pixels.
    constexpr size_t kStep = size_t{1} << 30;
    const size_t inBytes = direction_ == Direction::CmykToRgb ? 4 : 3;
    const size_t outBytes = 7 - inBytes;
    while (pixels > 0) {
        const size_t n = std::min(pixels, kStep);
        cmsDoTransform(static_cast<cmsHTRANSFORM>(handle), in, out,
                       static_cast<cmsUInt32Number>(n));
        in += n * inBytes;
        out += n * outBytes;
        pixels -= n;
    }
}

void ColourTransform::Convert(const uint8_t* in, uint8_t* out, size_t pixels) const {
    // One run as rows of a pixel, where the threads take their shares.
    const size_t inBytes = direction_ == Direction::CmykToRgb ? 4 : 3;
    const size_t width = std::max<size_t>(1, std::min(pixels, size_t{4096}));
    const size_t rows = pixels / width;
    ConvertRows(in, width * inBytes, out, width * (7 - inBytes), width, rows);
    const size_t done = rows * width;
    if (done < pixels) {
        ConvertRun(Handle(), in + done * inBytes, out + done * (7 - inBytes), pixels - done);
    }
}

void ColourTransform::ConvertRows(const uint8_t* in, size_t inStride, uint8_t* out,
                                  size_t outStride, size_t width, size_t rows,
                                  unsigned maxThreads) const {
    const size_t pixels = width * rows;
    if (pixels == 0) {
        return;
    }
    void* const handle = Handle();
    // The table is read-only while converting, so every core pays about as much as the first
    // (measured up to 15); the cap only bounds the threads a huge machine would start.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const unsigned cap = std::min(maxThreads == 0 ? cores : maxThreads, kMaxThreads);
    const size_t wanted = std::min<size_t>({size_t{cap}, pixels / kThreadedRun, rows});
    const size_t threads = std::max<size_t>(1, wanted);
    const size_t inBytes = direction_ == Direction::CmykToRgb ? 4 : 3;
    const bool packed = inStride == width * inBytes && outStride == width * (7 - inBytes);
    auto share = [&](size_t first, size_t count) {
        if (packed) {
            // Rows back to back: one run, fewer calls into LittleCMS.
            ConvertRun(handle, in + first * inStride, out + first * outStride, width * count);
            return;
        }
        for (size_t y = first; y < first + count; ++y) {
            ConvertRun(handle, in + y * inStride, out + y * outStride, width);
        }
    };
    const size_t each = (rows + threads - 1) / std::max<size_t>(1, threads);
    std::vector<std::jthread> workers;
    workers.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t) {
        const size_t first = std::min(rows, each * t);
        try {
            workers.emplace_back(share, first, std::min(each, rows - first));
        } catch (const std::system_error&) {
            // No more threads to be had: the calling thread converts the rest.
            share(first, rows - first);
            break;
        }
    }
    share(0, std::min(each, rows));
}

std::string ColourManagementReport() {
    const std::shared_ptr<const ColourTransform> t = ColourTransform::CmykToRgb(SettingsProfiles());
    if (!t->Managed()) {
        return "device rule (no ICC profiles installed at " +
               std::string(DefaultCmykProfilePath()) + ")";
    }
    const ColourProfiles p = SettingsProfiles();
    return "LittleCMS " + std::to_string(cmsGetEncodedCMMversion()) + ", CMYK " +
           (p.cmyk.empty() ? std::string(DefaultCmykProfilePath()) : p.cmyk) + ", RGB " +
           (p.rgb.empty() ? std::string(DefaultRgbProfilePath()) : p.rgb) +
           ", relative colorimetric with black point compensation";
}

} // namespace Pixmora::Kernel::Codecs
