#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace Pixmora::Kernel::Codecs {

// How a raster EPS is written beyond the default layout. Every member at its default value asks
// for the default file: 8-bit grey samples as hexadecimal text, placed at 96 pixels per inch,
// byte for byte as the writer has always made it. Only the EPS codec reads these; other codecs
// ignore them.
enum class EpsCompression : uint8_t {
    None,      // hexadecimal rows (readhexstring), LanguageLevel 1
    RunLength, // RunLengthDecode under ASCII85Decode, LanguageLevel 2
    Flate,     // FlateDecode (zlib, PNG "up" predictor) under ASCII85Decode, LanguageLevel 3
    Dct,       // DCTDecode (JPEG by libjpeg) under ASCII85Decode, LanguageLevel 2
};

enum class EpsPreview : uint8_t {
    None,
    Tiff, // a DOS EPS file: 30-byte header, the PostScript section, an LZW TIFF preview
};

struct SaveOptions {
    // Keep the picture's colour: 24- and 32-bit sources and colour palettes as RGB samples
    // (`false 3 colorimage`), grey palettes as 8-bit grey, black-and-white 1-bit pictures as
    // 1-bit `image`. Off: 8-bit grey (the kernel's luma conversion).
    bool Color = false;
    // DeviceCMYK samples (`false 4 colorimage`), converted from the picture's RGB through the
    // colour profiles (CodecSettings::CmykProfile, RgbProfile), with %%DocumentProcessColors.
    bool Cmyk = false;
    // With Cmyk: the 32-bit bitmap holds C, M, Y, K samples (a CMYK picture as loaded), which
    // are written as they are.
    bool CmykBitmap = false;
    // With a 32-bit RGBA bitmap (alpha in each pixel's fourth byte): a LanguageLevel 3 masked
    // image (ImageType 3, a mask sample before each pixel's samples) that paints the pixels of
    // alpha 128 and more and leaves the others unpainted. Not with Dct.
    bool AlphaMask = false;
    EpsCompression Compression = EpsCompression::None;
    // Flate's zlib level, 1 (fastest) to 9 (smallest); 0: EPS_FLATE_LEVEL. Other compressions
    // ignore it.
    uint8_t FlateLevel = 0;
    // DCT's JPEG quality, 1 to 100; 0: EPS_DCT_QUALITY. Other compressions ignore it.
    uint8_t Quality = 0;
    // With Dct: the JPEG stream as binary bytes between %%BeginData and %%EndData instead of
    // ASCII85 text (a quarter smaller, not 7-bit clean); the stream must be able to seek.
    bool Binary = false;
    // The output's resolution in pixels per inch (1 to 100000): the scale is pixels x 72 / Dpi
    // points, %%HiResBoundingBox gives that exactly and %%BoundingBox the whole points that
    // enclose it. 0: the default layout's 96 pixels per inch; alone, the default file (whose box
    // is those sizes truncated to whole points), with any other option the exact placement.
    double Dpi = 0;
    EpsPreview Preview = EpsPreview::None;
    // The preview's longest side in pixels (1 to 4096); a smaller picture keeps its own size.
    uint32_t PreviewSize = 256;

    // The options file's DSC header: %%Title (empty: the file's name) and %%CreationDate
    // (seconds since 1970 UTC; unset: no date). The default file has neither.
    std::string Title;
    std::optional<int64_t> CreationTime;

    // Whether these are the defaults, which write the default file.
    bool IsDefault() const {
        return !Color && !Cmyk && !AlphaMask && Compression == EpsCompression::None && Dpi == 0 &&
               Preview == EpsPreview::None;
    }
};

inline constexpr uint32_t EPS_PREVIEW_SIZE_MAX = 4096;
// Flate's level when none is asked for, chosen by measuring (docs/PERFORMANCE.md).
inline constexpr uint8_t EPS_FLATE_LEVEL = 3;
// DCT's quality when none is asked for (libjpeg's scale).
inline constexpr uint8_t EPS_DCT_QUALITY = 90;
// The largest side a JPEG stream can hold.
inline constexpr uint32_t EPS_DCT_SIDE_MAX = 65500;

} // namespace Pixmora::Kernel::Codecs
