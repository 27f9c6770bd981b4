#include "save/EpsOptionsSave.h"

#include "delegate/Delegation.h"
#include "host/Results.h"
#include "host/StreamGuard.h"
#include "save/OutputBuffer.h"
#include "save/PreviewScaler.h"
#include "save/SampleEncoders.h"
#include "save/SaveConversionGuard.h"
#include "support/ColourTransform.h"
#include "support/DosEpsHeader.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>
#include <vector>

namespace Pixmora::Kernel::Codecs {

namespace {

constexpr double DEFAULT_DPI = 96;
constexpr double MOST_DPI = 100000;
// %%BeginData's byte count, zero-padded: up to 10^12 bytes.
constexpr size_t BINARY_COUNT_DIGITS = 12;

// The save conversion from Init on, cleaned once on every way out (SaveConversionGuard).
class Conversion {
public:
    explicit Conversion(SAVEDISPATCH& dispatch) : dispatch_(dispatch) {}
    Conversion(const Conversion&) = delete;
    Conversion& operator=(const Conversion&) = delete;

    int32_t Init(bool keepColour) {
        flags = dispatch_.uFlags | 0x800u | (keepColour ? Interfaces::SAVE_FLAG_KEEP_COLOR : 0u);
        const int32_t bits = 8;
        guard_.emplace(&dispatch_, saveBitmap, flags, rowBuffer, state);
        const int32_t r =
            dispatch_.SaveFileInit(dispatch_.pBitmap, saveBitmap, bits, flags, rowBuffer, 1,
                                   dispatch_.pfnCallback, dispatch_.pUserData, state);
        dispatch_.uFlags = flags;
        return r;
    }
    int32_t Row(uint32_t row) {
        return dispatch_.SaveFileGetRows(dispatch_.pBitmap, saveBitmap, rowBuffer, row, 1,
                                         dispatch_.uFlags, dispatch_.pfnCallback,
                                         dispatch_.pUserData, state);
    }
    void Clean() {
        if (guard_) {
            guard_->Clean();
        }
    }

    BitmapHandle* saveBitmap = nullptr;
    uint8_t* rowBuffer = nullptr;
    SAVEFILESTRUCT* state = nullptr;
    uint32_t flags = 0;

private:
    SAVEDISPATCH& dispatch_;
    // Declared after what it refers to, so that it goes first.
    std::optional<SaveConversionGuard> guard_;
};

// A number in its shortest form that reads back as the same double, independent of the locale.
std::string Number(double value) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value);
    return error == std::errc() ? std::string(text, end) : std::string("0");
}

struct Placement {
    std::string width, height;   // the scale, in points
    int64_t boxWidth, boxHeight; // %%BoundingBox, whole points enclosing the picture
};

// Without a resolution of its own the picture is placed at the default layout's 96 pixels per
// inch, exactly: the default layout's whole-point box would cut off part of a pixel.
Placement PlacementFor(int32_t width, int32_t height, double dpi) {
    const double resolution = dpi == 0 ? DEFAULT_DPI : dpi;
    const double w = width * 72.0 / resolution;
    const double h = height * 72.0 / resolution;
    // The box encloses the picture; a value a rounding error above a whole point is that point.
    const auto whole = [](double v) { return static_cast<int64_t>(std::ceil(v - 1e-9)); };
    return {Number(w), Number(h), whole(w), whole(h)};
}

// What the samples are, from the save bitmap's depth.
struct SampleKind {
    uint32_t bitsPerSample = 8;
    uint32_t colors = 1;
};

SampleKind KindFor(int32_t bits, bool cmyk) {
    if (cmyk) {
        return {8, 4};
    }
    if (bits == 24) {
        return {8, 3};
    }
    return {bits == 1 ? 1u : 8u, 1};
}

int LanguageLevel(EpsCompression compression) {
    switch (compression) {
    case EpsCompression::RunLength:
    case EpsCompression::Dct:
        return 2;
    case EpsCompression::Flate:
        return 3;
    default:
        return 1;
    }
}

// A DSC comment's text: printable ASCII only (a line break would end the comment and start
// PostScript), at most 200 characters.
std::string CommentText(std::string_view text) {
    std::string clean;
    for (const char c : text) {
        if (clean.size() >= 200) {
            break;
        }
        clean += c >= 0x20 && c < 0x7F ? c : '?';
    }
    return clean;
}

// The file's name without its folders, for %%Title.
std::string BaseName(const std::optional<std::string>& path) {
    if (!path) {
        return {};
    }
    const size_t slash = path->find_last_of('/');
    return slash == std::string::npos ? *path : path->substr(slash + 1);
}

// "2026-12-25T04:00:00Z" of seconds since 1970 UTC, by the civil calendar (no time zone, no
// locale: the same bytes everywhere).
std::string IsoDate(int64_t seconds) {
    const int64_t days = seconds >= 0 ? seconds / 86400 : (seconds - 86399) / 86400;
    const int64_t rest = seconds - days * 86400;
    // Days to a civil date (proleptic Gregorian calendar, eras of 400 years from March 1st).
    const int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    const int64_t day = doy - (153 * mp + 2) / 5 + 1;
    const int64_t month = mp < 10 ? mp + 3 : mp - 9;
    const int64_t year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    char text[160];
    std::snprintf(text, sizeof text, "%04lld-%02lld-%02lldT%02lld:%02lld:%02lldZ",
                  static_cast<long long>(year), static_cast<long long>(month),
                  static_cast<long long>(day), static_cast<long long>(rest / 3600),
                  static_cast<long long>(rest / 60 % 60), static_cast<long long>(rest % 60));
    return text;
}

// The masked image's call: 8-bit samples, each pixel's mask sample (255: painted) first, under
// the filters (hexadecimal text, or the compression under ASCII85), which are read to their
// end after the call so that the interpreter goes on after the data.
std::string MaskedImage(const SaveOptions& options, const SampleKind& kind, const SampleRows& rows,
                        const std::string& matrix) {
    const bool hex = options.Compression == EpsCompression::None;
    std::string text = hex ? "/data currentfile /ASCIIHexDecode filter def\r\n"
                           : "/rawdata currentfile /ASCII85Decode filter def\r\n/data rawdata " +
                                 DecodeFilterText(options.Compression, rows) + " def\r\n";
    std::string decode = "0 1";
    for (uint32_t c = 1; c < kind.colors; ++c) {
        decode += " 0 1";
    }
    text += "gsave\r\npixwidth pixheight scale\r\n";
    text += kind.colors == 4   ? "/DeviceCMYK setcolorspace\r\n"
            : kind.colors == 3 ? "/DeviceRGB setcolorspace\r\n"
                               : "/DeviceGray setcolorspace\r\n";
    text += "{<< /ImageType 3 /InterleaveType 1\r\n";
    text += "/DataDict << /ImageType 1 /Width width /Height height /BitsPerComponent 8 /Decode [" +
            decode + "] /ImageMatrix " + matrix + " /DataSource data >>\r\n";
    text += "/MaskDict << /ImageType 1 /Width width /Height height /BitsPerComponent 8 "
            "/Decode [1 0] /ImageMatrix " +
            matrix + " >>\r\n";
    text += hex ? ">> image data flushfile} exec\r\n"
                : ">> image data closefile rawdata flushfile} exec\r\n";
    return text;
}

// The text from the first line up to and including the image call, whose data follows it.
std::string Prologue(const SAVEDISPATCH& dispatch, int32_t width, int32_t height,
                     const SampleKind& kind, const SampleRows& rows) {
    const SaveOptions& options = dispatch.Options;
    const Placement place = PlacementFor(width, height, options.Dpi);
    const std::string w = std::to_string(width), h = std::to_string(height);
    std::string text = "%!PS-Adobe-3.0 EPSF-3.0\r\n";
    text += "%%Creator: pixmora-eps " PIXMORA_VERSION "\r\n";
    text += "%%Title: " +
            CommentText(options.Title.empty() ? BaseName(dispatch.pszFile) : options.Title) +
            "\r\n";
    if (options.CreationTime) {
        text += "%%CreationDate: " + IsoDate(*options.CreationTime) + "\r\n";
    }
    text += "%%TemplateBox:0 0 " + w + " " + h + "\r\n";
    text += "%%BoundingBox: 0 0 " + std::to_string(place.boxWidth) + " " +
            std::to_string(place.boxHeight) + "\r\n";
    text += "%%HiResBoundingBox: 0 0 " + place.width + " " + place.height + "\r\n";
    const int level = options.AlphaMask ? 3 : LanguageLevel(options.Compression);
    text += "%%LanguageLevel: " + std::to_string(level) + "\r\n";
    // Hexadecimal and ASCII85 text alike: 7-bit, lines of at most 255 characters.
    text += options.Binary ? "%%DocumentData: Binary\r\n" : "%%DocumentData: Clean7Bit\r\n";
    if (kind.colors == 4) {
        text += "%%DocumentProcessColors: Cyan Magenta Yellow Black\r\n";
    }
    text += "%%EndComments\r\n";
    text += "%%PageOrigin:0 0\r\n";
    text += "/width " + w + " def\r\n";
    text += "/height " + h + " def\r\n";
    text += "/pixwidth " + place.width + " def\r\n";
    text += "/pixheight " + place.height + " def\r\n";
    const std::string call = kind.colors == 4   ? "false 4 colorimage"
                             : kind.colors == 3 ? "false 3 colorimage"
                                                : "image";
    const std::string matrix = "[width 0 0 height neg 0 height]";
    const std::string depth = std::to_string(kind.bitsPerSample);
    if (options.AlphaMask) {
        return text + MaskedImage(options, kind, rows, matrix);
    }
    if (options.Compression == EpsCompression::None) {
        // The default layout's procedure, with the string and the call the samples need.
        text += kind.colors == 4          ? "/picstr width 4 mul string def\r\n"
                : kind.colors == 3        ? "/picstr width 3 mul string def\r\n"
                : kind.bitsPerSample == 1 ? "/picstr width 7 add 8 idiv string def\r\n"
                                          : "/picstr width string def\r\n";
        text += "/dopic {\r\ngsave\r\nwidth height " + depth + "\r\n" + matrix +
                "\r\n{currentfile picstr readhexstring pop}\r\n" + call +
                "\r\ngrestore\r\n} def\r\npixwidth pixheight scale\r\ndopic\r\n";
        return text;
    }
    if (options.Binary) {
        // The byte count is written over the placeholder once the data is out
        // (BINARY_COUNT_DIGITS wide); it counts from the line after the comment to the data's end.
        text += "gsave\r\npixwidth pixheight scale\r\n";
        text += "width height " + depth + " " + matrix + "\r\n";
        text += std::string("%%BeginData: ") + std::string(BINARY_COUNT_DIGITS, '0') +
                " Binary Bytes\r\n";
        text += "{currentfile " + DecodeFilterText(options.Compression, rows) + " " + call +
                "} exec\r\n";
        return text;
    }
    // The filters get names, so that after the call the ASCII85 text is read to its end marker
    // ("flushfile") before the interpreter reads on: the call takes only the samples it needs.
    // The call and the clean-up are one procedure, scanned whole before the data is read.
    text += "/rawdata currentfile /ASCII85Decode filter def\r\n";
    text += "/data rawdata " + DecodeFilterText(options.Compression, rows) + " def\r\n";
    text += "gsave\r\npixwidth pixheight scale\r\n";
    text += "width height " + depth + " " + matrix + "\r\n";
    text += "{data " + call + " data closefile rawdata flushfile} exec\r\n";
    return text;
}

std::string Epilogue(const SaveOptions& options) {
    if (options.AlphaMask && options.Compression == EpsCompression::None) {
        // The hexadecimal text's end, which the filter is read to.
        return ">\r\ngrestore\r\n%%Trailer\r\nshowpage\r\n%%EOF\r\n";
    }
    if (options.Binary) {
        return "\r\n%%EndData\r\ngrestore\r\n%%Trailer\r\nshowpage\r\n%%EOF\r\n";
    }
    return options.Compression == EpsCompression::None
               ? "%%Trailer\r\nshowpage\r\n%%EOF\r\n"
               : "grestore\r\n%%Trailer\r\nshowpage\r\n%%EOF\r\n";
}

// The stream, placed at `position`; false when the set cannot seek there.
bool SeekTo(SAVEDISPATCH& dispatch, KernelStream* stream, int64_t position) {
    return dispatch.pRedirects->Seek &&
           dispatch.pRedirects->Seek(stream, position, SEEK_FROM_START) == position;
}

// Writes the preview after the PostScript section through the TIF sibling, then the header
// that points at both at the start of the file.
int32_t FinishDosEps(SAVEDISPATCH& dispatch, KernelStream* stream, BitmapHandle& preview,
                     uint64_t psLength) {
    const uint64_t tiffOffset = EPS_DOS_HEADER_SIZE + psLength;
    if (tiffOffset > UINT32_MAX) {
        return RESULT_FILE_WRITE; // the header's offsets are 32 bits
    }
    SAVEDISPATCH record(*dispatch.pRedirects);
    record.pszFile = "preview.tif";
    record.pBitmap = &preview;
    record.nBits = 0;
    int32_t r = Delegation::SaveEmbedded(&record, stream, EPS_FILTER_TIF,
                                         static_cast<int32_t>(static_cast<uint32_t>(tiffOffset)));
    if (r != RESULT_SUCCESS) {
        return r;
    }
    const int64_t end =
        dispatch.pRedirects->Seek ? dispatch.pRedirects->Seek(stream, 0, SEEK_FROM_END) : -1;
    if (end < static_cast<int64_t>(tiffOffset) || static_cast<uint64_t>(end) > UINT32_MAX) {
        return RESULT_FILE_WRITE;
    }
    EPSDOSHEADER header;
    header.uMagic = EPS_DOS_MAGIC;
    header.uPsOffset = EPS_DOS_HEADER_SIZE;
    header.uPsLength = static_cast<uint32_t>(psLength);
    header.uTiffOffset = static_cast<uint32_t>(tiffOffset);
    header.uTiffLength = static_cast<uint32_t>(static_cast<uint64_t>(end) - tiffOffset);
    header.wChecksum = 0xFFFF; // "no checksum", as the format allows
    uint8_t bytes[EPS_DOS_HEADER_SIZE];
    EpsFormatDosHeader(header, bytes);
    if (!SeekTo(dispatch, stream, 0) ||
        dispatch.pRedirects->Write(stream, bytes, EPS_DOS_HEADER_SIZE) != EPS_DOS_HEADER_SIZE) {
        return RESULT_FILE_WRITE;
    }
    return RESULT_SUCCESS;
}

// CMYK rows: the save conversion's rows (1-bit, 8-bit grey or 24-bit RGB) through the profiles,
// a band at a time so that the conversion can share a band's rows over the cores; or a CMYK
// bitmap's own rows.
class CmykRows {
public:
    CmykRows(const SAVEDISPATCH& dispatch, const BitmapHandle& saveBitmap)
        : own_(dispatch.Options.CmykBitmap && dispatch.pBitmap->BitsPerPixel == 32 &&
               dispatch.pBitmap->HoldsItsRows()),
          bits_(saveBitmap.BitsPerPixel), width_(static_cast<size_t>(saveBitmap.Width)),
          // About a million pixels a band (7 MB, enough for every core), one row of a wider one.
          bandRows_(std::clamp<size_t>((size_t{1} << 20) / std::max<size_t>(width_, 1), 1, 256)),
          // Looked up only where rows are converted: the profiles are opened on the first ask.
          toCmyk_(dispatch.Options.Cmyk && !own_ ? ColourTransform::RgbToCmyk(SettingsProfiles())
                                                 : nullptr) {}

    size_t BandRows() const { return bandRows_; }

    bool Allocate() {
        try {
            if (own_) {
                ownRows_.resize(bandRows_);
            } else {
                rgb_.resize(width_ * 3 * bandRows_);
                cmyk_.resize(width_ * 4 * bandRows_);
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    // Row `k` of the band: the save conversion's row `converted`, storage row `storageRow`.
    void Take(size_t k, const BitmapHandle& bitmap, int32_t storageRow, const uint8_t* converted) {
        if (own_) {
            ownRows_[k] = bitmap.Row(storageRow);
            return;
        }
        uint8_t* rgb = rgb_.data() + k * width_ * 3;
        if (bits_ == 24) {
            std::memcpy(rgb, converted, width_ * 3);
            return;
        }
        for (size_t x = 0; x < width_; ++x) {
            const uint8_t v =
                bits_ == 1 ? ((converted[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0) : converted[x];
            rgb[3 * x] = rgb[3 * x + 1] = rgb[3 * x + 2] = v;
        }
    }
    // The first `rows` rows taken, in CMYK.
    void Convert(size_t rows) {
        if (toCmyk_) {
            toCmyk_->ConvertRows(rgb_.data(), width_ * 3, cmyk_.data(), width_ * 4, width_, rows);
        }
    }
    const uint8_t* Row(size_t k) const {
        return own_ ? ownRows_[k] : cmyk_.data() + k * width_ * 4;
    }

private:
    bool own_;
    int32_t bits_;
    size_t width_;
    size_t bandRows_;
    std::shared_ptr<const ColourTransform> toCmyk_;
    std::vector<uint8_t> rgb_, cmyk_;
    std::vector<const uint8_t*> ownRows_;
};

// Masked rows: before each pixel's samples, 255 where the bitmap's alpha is 128 or more (the
// pixel is painted), else 0.
class MaskedRows {
public:
    MaskedRows(size_t width, size_t colors) : width_(width), colors_(colors) {}
    bool Allocate() {
        try {
            row_.resize(width_ * (colors_ + 1));
        } catch (const std::bad_alloc&) {
            return false;
        }
        return true;
    }
    const uint8_t* Row(const uint8_t* samples, const uint8_t* rgba) {
        uint8_t* out = row_.data();
        for (size_t x = 0; x < width_; ++x, rgba += 4) {
            *out++ = rgba[3] >= 128 ? 255 : 0;
            for (size_t c = 0; c < colors_; ++c) {
                *out++ = *samples++;
            }
        }
        return row_.data();
    }

private:
    size_t width_, colors_;
    std::vector<uint8_t> row_;
};

int32_t WritePicture(SAVEDISPATCH& dispatch, Conversion& conversion, KernelStream* stream) {
    const SaveOptions& options = dispatch.Options;
    const BitmapHandle& saveBitmap = *conversion.saveBitmap;
    const int32_t width = saveBitmap.Width;
    const int32_t height = dispatch.pBitmap->Height;
    const SampleKind kind = KindFor(saveBitmap.BitsPerPixel, options.Cmyk);
    SampleRows rows;
    rows.rowBytes = options.Cmyk
                        ? static_cast<size_t>(width) * 4
                        : static_cast<size_t>(PackedRowBytes(width, saveBitmap.BitsPerPixel));
    if (options.AlphaMask) {
        rows.rowBytes += static_cast<size_t>(width); // the mask samples
    }
    rows.colors = kind.colors + (options.AlphaMask ? 1 : 0);
    rows.bitsPerSample = kind.bitsPerSample;
    rows.columns = static_cast<uint32_t>(width);
    rows.flateLevel = options.FlateLevel != 0 ? options.FlateLevel : EPS_FLATE_LEVEL;
    rows.rows = static_cast<uint32_t>(std::max(height, 0));
    rows.quality = options.Quality != 0 ? options.Quality : EPS_DCT_QUALITY;
    rows.binary = options.Binary;
    SampleKind written = kind;
    if (options.Compression == EpsCompression::Dct) {
        if (width <= 0 || height <= 0 || static_cast<uint32_t>(width) > EPS_DCT_SIDE_MAX ||
            static_cast<uint32_t>(height) > EPS_DCT_SIDE_MAX) {
            return RESULT_INVALID_PARAMETER;
        }
        written.bitsPerSample = 8; // the encoder widens 1-bit rows
    }

    const bool dos = options.Preview == EpsPreview::Tiff;
    PreviewScaler preview;
    if (dos) {
        const int32_t r =
            preview.Begin(width, height, saveBitmap.BitsPerPixel, options.PreviewSize);
        if (r != RESULT_SUCCESS) {
            return r;
        }
    }

    OutputBuffer out(dispatch, stream);
    CmykRows cmyk(dispatch, saveBitmap);
    MaskedRows masked(static_cast<size_t>(width), kind.colors);
    if (!out.Allocated() || (options.Cmyk && !cmyk.Allocate()) ||
        (options.AlphaMask && !masked.Allocate())) {
        return RESULT_NO_MEMORY;
    }
    std::unique_ptr<SampleEncoder> encoder = MakeSampleEncoder(options.Compression, rows, out);
    if (encoder == nullptr) {
        return RESULT_NO_MEMORY;
    }
    if (dos) {
        const uint8_t placeholder[EPS_DOS_HEADER_SIZE] = {};
        out.Put(placeholder, sizeof placeholder);
    }
    const std::string prologue = Prologue(dispatch, width, height, written, rows);
    // Where the %%BeginData count goes, and where what it counts begins.
    const size_t countAt = prologue.rfind("%%BeginData: ");
    const uint64_t countPosition = out.Position() + countAt + 13;
    const uint64_t dataStart = out.Position() + prologue.find("\r\n", countAt) + 2;
    out.Put(prologue);

    const bool bottomUp = dispatch.pBitmap->ViewPerspective == VIEW_BOTTOM_LEFT;
    const auto storageRow = [&](int32_t i) { return bottomUp ? height - 1 - i : i; };
    // The samples of the picture's row `i`, with the mask's before them where one is asked for.
    const auto encode = [&](const uint8_t* samples, int32_t i) {
        if (options.AlphaMask) {
            samples = masked.Row(samples, dispatch.pBitmap->Row(storageRow(i)));
        }
        return encoder->Row(samples, rows.rowBytes);
    };
    // CMYK goes a band of rows at a time (converted together), anything else a row at a time.
    const auto band = static_cast<int32_t>(options.Cmyk ? cmyk.BandRows() : 1);
    for (int32_t first = 0; first < height && out.Ok(); first += band) {
        const int32_t count = std::min(band, height - first);
        for (int32_t k = 0; k < count; ++k) {
            const int32_t row = storageRow(first + k);
            int32_t r = conversion.Row(static_cast<uint32_t>(row));
            if (r != RESULT_SUCCESS) {
                return r;
            }
            if (options.Cmyk) {
                cmyk.Take(static_cast<size_t>(k), *dispatch.pBitmap, row, conversion.rowBuffer);
            } else if (r = encode(conversion.rowBuffer, first + k); r != RESULT_SUCCESS) {
                return r;
            }
            if (dos) {
                preview.AddRow(conversion.rowBuffer);
            }
        }
        if (options.Cmyk) {
            cmyk.Convert(static_cast<size_t>(count));
            for (int32_t k = 0; k < count && out.Ok(); ++k) {
                if (const int32_t r = encode(cmyk.Row(static_cast<size_t>(k)), first + k);
                    r != RESULT_SUCCESS) {
                    return r;
                }
            }
        }
    }
    const int32_t finished = encoder->Finish();
    if (finished != RESULT_SUCCESS) {
        return finished;
    }
    const uint64_t dataEnd = out.Position();
    out.Put(Epilogue(options));
    const uint64_t psEnd = out.Position();
    if (!out.Flush()) {
        return RESULT_FILE_WRITE;
    }
    if (options.Binary) {
        char count[32];
        std::snprintf(count, sizeof count, "%0*llu", static_cast<int>(BINARY_COUNT_DIGITS),
                      static_cast<unsigned long long>(dataEnd - dataStart));
        if (std::strlen(count) != BINARY_COUNT_DIGITS ||
            !SeekTo(dispatch, stream, static_cast<int64_t>(countPosition)) ||
            dispatch.pRedirects->Write(stream, reinterpret_cast<const uint8_t*>(count),
                                       BINARY_COUNT_DIGITS) !=
                static_cast<int64_t>(BINARY_COUNT_DIGITS) ||
            !SeekTo(dispatch, stream, static_cast<int64_t>(psEnd))) {
            return RESULT_FILE_WRITE;
        }
    }
    if (!dos) {
        return RESULT_SUCCESS;
    }
    return FinishDosEps(dispatch, stream, preview.Bitmap(), psEnd - EPS_DOS_HEADER_SIZE);
}

} // namespace

int32_t EpsCheckSaveOptions(const SaveOptions& options) {
    const bool dpiOk = options.Dpi == 0 ||
                       (std::isfinite(options.Dpi) && options.Dpi >= 1 && options.Dpi <= MOST_DPI);
    const bool previewOk =
        options.Preview == EpsPreview::None ||
        (options.PreviewSize >= 1 && options.PreviewSize <= EPS_PREVIEW_SIZE_MAX);
    const bool known = options.Compression <= EpsCompression::Dct && options.FlateLevel <= 9 &&
                       options.Quality <= 100 &&
                       (!options.Binary || options.Compression == EpsCompression::Dct) &&
                       (!options.AlphaMask || options.Compression != EpsCompression::Dct) &&
                       options.Preview <= EpsPreview::Tiff;
    return dpiOk && previewOk && known ? RESULT_SUCCESS : RESULT_INVALID_PARAMETER;
}

int32_t EpsSaveWithOptions(SAVEDISPATCH* pDispatch) {
    SAVEDISPATCH& dispatch = *pDispatch;
    int32_t result = EpsCheckSaveOptions(dispatch.Options);
    if (result != RESULT_SUCCESS) {
        return result;
    }
    Conversion conversion(dispatch);
    result = conversion.Init(dispatch.Options.Color || dispatch.Options.Cmyk);
    if (result < 1) {
        conversion.Clean();
        return result;
    }
    const BitmapHandle* saveBitmap = conversion.saveBitmap;
    const int32_t bits = saveBitmap != nullptr ? saveBitmap->BitsPerPixel : 0;
    // A mask needs the picture's alpha (a 32-bit bitmap that holds its rows) and whole-byte
    // samples.
    const bool maskable = pDispatch->pBitmap->BitsPerPixel == 32 &&
                          pDispatch->pBitmap->HoldsItsRows() && !dispatch.Options.CmykBitmap &&
                          bits != 1;
    if (saveBitmap == nullptr || (bits != 1 && bits != 8 && bits != 24) ||
        (dispatch.Options.AlphaMask && !maskable) ||
        (conversion.rowBuffer == nullptr && saveBitmap->Width > 0 &&
         pDispatch->pBitmap->Height > 0)) {
        conversion.Clean();
        return RESULT_INVALID_PARAMETER;
    }
    // A DOS EPS file needs a picture to preview and a stream that can go back to its header.
    if ((dispatch.Options.Preview == EpsPreview::Tiff || dispatch.Options.Binary) &&
        (saveBitmap->Width <= 0 || pDispatch->pBitmap->Height <= 0 || !dispatch.pRedirects->Seek)) {
        conversion.Clean();
        return RESULT_INVALID_PARAMETER;
    }

    StreamGuard stream(*dispatch.pRedirects,
                       dispatch.pRedirects->Open(*dispatch.pszFile, OPEN_MODE_CREATE,
                                                 ACCESS_READ_WRITE, SHARE_WRITE));
    if (stream.Get() == nullptr) {
        conversion.Clean();
        return RESULT_FILE_CREATE;
    }
    result = WritePicture(dispatch, conversion, stream.Get());
    stream.Close();
    conversion.Clean();
    return result;
}

} // namespace Pixmora::Kernel::Codecs
