#include "save/EpsSave.h"

#include "save/SaveConversionGuard.h"

#include "format/HexEncode.h"
#include "format/LineFormat.h"
#include "host/Results.h"
#include "host/StreamGuard.h"
#include "save/EpsOptionsSave.h"

#include <cstring>
#include <memory>
#include <new>

namespace Pixmora::Kernel::Codecs {

namespace {

// The fixed text of a raster EPS. The templates of the formatted lines are expanded as format
// strings ("%%%%" gives "%%"); every other line goes out as it stands.
constexpr char LINE_HEADER[] = "%!PS-Adobe-3.0 EPSF-3.0\r\n";
constexpr char FORMAT_TEMPLATE_BOX[] = "%%%%TemplateBox:0 0 %u %u\r\n";
constexpr char FORMAT_BOUNDING_BOX[] = "%%%%BoundingBox: 0 0 %d %d\r\n";
constexpr char LINE_PAGE_ORIGIN[] = "%%PageOrigin:0 0\r\n";
constexpr char FORMAT_WIDTH[] = "/width %u def\r\n";
constexpr char FORMAT_HEIGHT[] = "/height %u def\r\n";
constexpr char FORMAT_PIXWIDTH[] = "/pixwidth %u def\r\n";
constexpr char FORMAT_PIXHEIGHT[] = "/pixheight %u def\r\n";
constexpr const char* PROCEDURE_LINES[] = {
    "/picstr width string def\r\n",
    "/dopic {\r\n",
    "gsave\r\n",
    "width height 8\r\n",
    "[width 0 0 height neg 0 height]\r\n",
    "{currentfile picstr readhexstring pop}\r\n",
    "image\r\n",
    "grestore\r\n",
    "} def\r\n",
    "pixwidth pixheight scale\r\n",
    "dopic\r\n",
};
constexpr char LINE_TRAILER[] = "%%Trailer\r\n";
constexpr char LINE_SHOWPAGE[] = "showpage\r\n";

// Digits per line of image data: 60 samples.
constexpr size_t DIGITS_PER_LINE = 120;
constexpr size_t SAMPLES_PER_LINE = DIGITS_PER_LINE / 2;
static_assert(DIGITS_PER_LINE + 3 <= EPS_LINE_SIZE, "a full line, CR LF and a zero must fit");

// Pixels at 96 per inch to points at 72 per inch: the count as a float, scaled in double
// precision, truncated toward zero.
int32_t PointSize(int32_t pixels) {
    return static_cast<int32_t>(static_cast<float>(pixels) * 72.0 / 96.0);
}

// Writes `length` bytes in one Write of the record's redirect set: 1 when all of them went out,
// 0 when fewer did.
int32_t WriteBytes(SAVEDISPATCH* pDispatch, KernelStream* stream, const uint8_t* bytes,
                   size_t length) {
    const auto count = static_cast<int32_t>(length);
    const uint32_t written = pDispatch->pRedirects->Write(stream, bytes, count);
    return written == static_cast<uint32_t>(count) ? RESULT_SUCCESS : 0;
}

int32_t WriteLine(SAVEDISPATCH* pDispatch, KernelStream* stream, const char* line, size_t length) {
    return WriteBytes(pDispatch, stream, reinterpret_cast<const uint8_t*>(line), length);
}

// Ends the `digits` characters in the line buffer with CR LF and a zero.
void EndLine(char* line, size_t digits) {
    line[digits] = '\r';
    line[digits + 1] = '\n';
    line[digits + 2] = '\0';
}

// Formats a prologue line into the line buffer and writes it. A template that does not fit is
// a fault of this file's constants, never of the image: the buffer holds every number an int32
// can give, so it cannot happen.
void WriteFormatted(SAVEDISPATCH* pDispatch, KernelStream* stream, char* line, const char* format,
                    std::initializer_list<int64_t> values) {
    const int32_t length = EpsFormatLine(line, EPS_LINE_SIZE, format, values);
    if (length > 0) {
        WriteLine(pDispatch, stream, line, static_cast<size_t>(length));
    }
}

// Everything EpsSave calls must be there; a missing delegate or redirect set counts as a missing
// field rather than a call into nothing.
bool HasEverythingNeeded(const SAVEDISPATCH* pDispatch) {
    const KernelCodecsRedirects* redirects = pDispatch->pRedirects;
    return pDispatch->pszFile.has_value() && pDispatch->pBitmap != nullptr &&
           redirects != nullptr && redirects->Open && redirects->Write && redirects->Close &&
           pDispatch->SaveFileInit && pDispatch->SaveFileGetRows && pDispatch->SaveFileClean;
}

} // namespace

int32_t EpsWriteText(SAVEDISPATCH* pDispatch, KernelStream* stream, const uint8_t* text) {
    if (text == nullptr || stream == nullptr || pDispatch == nullptr ||
        pDispatch->pRedirects == nullptr || !pDispatch->pRedirects->Write) {
        return RESULT_INVALID_PARAMETER;
    }
    return WriteBytes(pDispatch, stream, text, std::strlen(reinterpret_cast<const char*>(text)));
}

int32_t EpsWriteText(SAVEDISPATCH* pDispatch, KernelStream* stream, const char* text) {
    return EpsWriteText(pDispatch, stream, reinterpret_cast<const uint8_t*>(text));
}

int32_t EpsSave(SAVEDISPATCH* pDispatch) {
    if (pDispatch == nullptr || !HasEverythingNeeded(pDispatch)) {
        return RESULT_INVALID_PARAMETER;
    }
    BitmapHandle* source = pDispatch->pBitmap;
    const int32_t pointWidth = PointSize(source->Width);
    const int32_t pointHeight = PointSize(source->Height);
    if (pDispatch->nBits != 8) {
        return RESULT_BITS_PER_PIXEL;
    }
    // Options the default layout does not have go to a writer of their own, so that a save
    // without them writes the default file exactly as it always has.
    if (!pDispatch->Options.IsDefault()) {
        return EpsSaveWithOptions(pDispatch);
    }

    BitmapHandle* saveBitmap = nullptr;
    uint8_t* rowBuffer = nullptr;
    SAVEFILESTRUCT* state = nullptr;
    uint32_t flags = pDispatch->uFlags | 0x800u;
    SaveConversionGuard conversion(pDispatch, saveBitmap, flags, rowBuffer, state);
    int32_t result = pDispatch->SaveFileInit(source, saveBitmap, 8, flags, rowBuffer, 1,
                                             pDispatch->pfnCallback, pDispatch->pUserData, state);
    pDispatch->uFlags = flags;
    if (result < 1) {
        conversion.Clean();
        return result;
    }

    const int32_t height = source->Height;
    const int32_t width = saveBitmap != nullptr ? saveBitmap->Width : 0;
    // A conversion that claims success but hands out no bitmap, or no row buffer for rows that
    // have samples, cannot be read from.
    if (saveBitmap == nullptr || (rowBuffer == nullptr && width > 0 && height > 0)) {
        conversion.Clean();
        return RESULT_INVALID_PARAMETER;
    }

    StreamGuard stream(*pDispatch->pRedirects,
                       pDispatch->pRedirects->Open(*pDispatch->pszFile, OPEN_MODE_CREATE,
                                                   ACCESS_READ_WRITE, SHARE_WRITE));
    if (stream.Get() == nullptr) {
        conversion.Clean();
        return RESULT_FILE_CREATE;
    }
    EpsWriteText(pDispatch, stream.Get(), LINE_HEADER);

    std::unique_ptr<char[]> lineBuffer(new (std::nothrow) char[EPS_LINE_SIZE]);
    if (lineBuffer == nullptr) {
        stream.Close();
        conversion.Clean();
        return RESULT_NO_MEMORY;
    }
    char* const line = lineBuffer.get();

    // The prologue's writes are not checked: only the end of each row and the last line are.
    WriteFormatted(pDispatch, stream.Get(), line, FORMAT_TEMPLATE_BOX,
                   {saveBitmap->Width, saveBitmap->Height});
    WriteFormatted(pDispatch, stream.Get(), line, FORMAT_BOUNDING_BOX, {pointWidth, pointHeight});
    EpsWriteText(pDispatch, stream.Get(), LINE_PAGE_ORIGIN);
    WriteFormatted(pDispatch, stream.Get(), line, FORMAT_WIDTH, {saveBitmap->Width});
    WriteFormatted(pDispatch, stream.Get(), line, FORMAT_HEIGHT, {saveBitmap->Height});
    WriteFormatted(pDispatch, stream.Get(), line, FORMAT_PIXWIDTH, {pointWidth});
    WriteFormatted(pDispatch, stream.Get(), line, FORMAT_PIXHEIGHT, {pointHeight});
    for (const char* text : PROCEDURE_LINES) {
        EpsWriteText(pDispatch, stream.Get(), text);
    }

    // The file always begins with the top row; a bitmap kept bottom row first hands it out last.
    const bool bottomUp = source->ViewPerspective == VIEW_BOTTOM_LEFT;
    for (int32_t i = 0; i < height; ++i) {
        const auto row = static_cast<uint32_t>(bottomUp ? height - 1 - i : i);
        const int32_t rowResult =
            pDispatch->SaveFileGetRows(source, saveBitmap, rowBuffer, row, 1, pDispatch->uFlags,
                                       pDispatch->pfnCallback, pDispatch->pUserData, state);
        if (rowResult != RESULT_SUCCESS) {
            stream.Close();
            conversion.Clean();
            lineBuffer.reset();
            return rowResult;
        }
        result = rowResult;

        // Full lines of 60 samples, then the rest of the row (perhaps none) on a line of its own.
        const auto samples = static_cast<size_t>(width);
        size_t x = 0;
        for (; samples - x >= SAMPLES_PER_LINE; x += SAMPLES_PER_LINE) {
            EpsEncodeHex(rowBuffer + x, SAMPLES_PER_LINE, line);
            EndLine(line, DIGITS_PER_LINE);
            WriteLine(pDispatch, stream.Get(), line, DIGITS_PER_LINE + 2);
        }
        const size_t pos = 2 * (samples - x);
        EpsEncodeHex(rowBuffer + x, samples - x, line);
        EndLine(line, pos);
        if (WriteLine(pDispatch, stream.Get(), line, pos + 2) != RESULT_SUCCESS) {
            result = RESULT_FILE_WRITE;
            break;
        }
    }

    EpsWriteText(pDispatch, stream.Get(), LINE_TRAILER);
    if (EpsWriteText(pDispatch, stream.Get(), LINE_SHOWPAGE) != RESULT_SUCCESS) {
        result = RESULT_FILE_WRITE;
    }

    lineBuffer.reset();
    stream.Close();
    conversion.Clean();
    return result;
}

} // namespace Pixmora::Kernel::Codecs
