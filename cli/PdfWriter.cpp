/*
 * Writes a one-page PDF around a single image, taken either from bitmap rows or from JPEG data
 * that is embedded untouched. Both entry points prepare the image's dictionary entries, its stream
 * and its placement matrix, and one shared function lays out the objects, the cross-reference
 * table and the trailer. Bitmap rows are filtered and deflated one at a time, so only the
 * compressed data is gathered whole. The dictionary entries must match the stream's bytes exactly,
 * since a PDF reader decodes the stream by them.
 */
#include "cli/PdfWriter.h"

#include "cli/CliError.h"
#include "cli/JsonWriter.h"
#include "host/Results.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace PixmoraCli {

using namespace Pixmora::Kernel;

namespace {

// zlib's stream, ended on every way out.
class Deflater {
public:
    // If this throws, the destructor does not run, so deflateEnd is not called on a stream that
    // never started.
    explicit Deflater(const std::string& name) : name_(name) {
        if (deflateInit(&stream_, Z_DEFAULT_COMPRESSION) != Z_OK) {
            throw CliError(RESULT_NO_MEMORY, name_, "zlib cannot start");
        }
    }
    ~Deflater() { deflateEnd(&stream_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    // Appends whatever zlib has ready to `out`. A call without `last` may append nothing, since
    // zlib keeps input back, so the data is complete only after one final call with `last` set.
    void Add(const uint8_t* data, size_t size, bool last, std::string& out) {
        // The cast only serves zlib's non-const field; deflate does not write to its input.
        stream_.next_in = const_cast<Bytef*>(data);
        stream_.avail_in = static_cast<uInt>(size);
        uint8_t buffer[65536];
        int status = Z_OK;
        do {
            stream_.next_out = buffer;
            stream_.avail_out = sizeof buffer;
            status = deflate(&stream_, last ? Z_FINISH : Z_NO_FLUSH);
            if (status == Z_STREAM_ERROR) {
                throw CliError(RESULT_FORMAT, name_, "zlib failed");
            }
            // A completely filled buffer may mean that more output waits, so the loop goes round
            // again. If nothing was left after all, deflate answers Z_BUF_ERROR, which is harmless
            // here and ends the loop. The last call goes on until Z_STREAM_END.
            out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - stream_.avail_out);
        } while (stream_.avail_out == 0 || (last && status != Z_STREAM_END));
    }

private:
    z_stream stream_{};
    // A reference, used for error messages: the string must outlive the Deflater.
    const std::string& name_;
};

std::string Number(double value) {
    return DecimalText(value, 4);
}

// A one-page PDF 1.4 file of `widthPoints` x `heightPoints` that draws one image XObject (the
// entries `image` of its dictionary, before /Length, and its stream `data`) through the matrix
// `placement` ("a b c d e f").
std::string OneImagePdf(double widthPoints, double heightPoints, const std::string& placement,
                        const std::string& image, std::string_view data) {
    // The bytes above 127 in the second line mark the file as binary for tools that would
    // otherwise treat it as text.
    std::string pdf = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    std::vector<size_t> offsets;
    // Records where the object starts before appending it, and numbers it by its place in
    // `offsets`. The references below ("2 0 R", "5 0 R") are fixed text, so the objects must be
    // written in this order: catalog, page tree, page, content, image.
    const auto object = [&](const std::string& body) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(offsets.size()) + " 0 obj\n" + body + "\nendobj\n";
    };
    const std::string content = "q " + placement + " cm /Im0 Do Q\n";
    object("<< /Type /Catalog /Pages 2 0 R >>");
    object("<< /Type /Pages /Kids [3 0 R] /Count 1 >>");
    object("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + Number(widthPoints) + " " +
           Number(heightPoints) +
           "] /Resources << /XObject << /Im0 5 0 R >> >> /Contents 4 0 R >>");
    // `content` ends in a newline that its length includes, so "endstream" can follow directly.
    object("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
           "endstream");
    // Written without the helper, which would copy the image data into a body string first. The
    // newline before "endstream" is not part of /Length.
    offsets.push_back(pdf.size());
    pdf += "5 0 obj\n<< /Type /XObject /Subtype /Image " + image + " /Length " +
           std::to_string(data.size()) + " >>\nstream\n";
    pdf += data;
    pdf += "\nendstream\nendobj\n";
    const size_t xref = pdf.size();
    // The table also counts the free entry 0, so five objects give a size of 6, here and in the
    // trailer.
    pdf += "xref\n0 " + std::to_string(offsets.size() + 1) + "\n0000000000 65535 f \n";
    for (const size_t offset : offsets) {
        char entry[32];
        // Each entry must be exactly 20 bytes long, the space before the newline included, because
        // readers find entries by multiplying. The header takes 15 bytes, so the first entry
        // starts with 0000000015.
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", offset);
        pdf += entry;
    }
    pdf += "trailer\n<< /Size " + std::to_string(offsets.size() + 1) +
           " /Root 1 0 R >>\nstartxref\n" + std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

} // namespace

std::string PdfOfPicture(const BitmapRows& rows, double widthPoints, double heightPoints,
                         const std::string& name) {
    const int32_t width = rows.Width();
    const int32_t height = rows.Height();
    const char* space = "/DeviceRGB";
    int bits = 8;
    int components = 3;
    size_t rowBytes = static_cast<size_t>(width) * 3;
    switch (rows.Kind()) {
    case PixelKind::Bilevel:
        space = "/DeviceGray";
        bits = 1;
        components = 1;
        // Rows are padded to whole bytes: 10 pixels take 2 bytes.
        rowBytes = (static_cast<size_t>(width) + 7) / 8;
        break;
    case PixelKind::Grey:
        space = "/DeviceGray";
        components = 1;
        rowBytes = static_cast<size_t>(width);
        break;
    case PixelKind::FourComponent:
        space = "/DeviceCMYK";
        components = 4;
        rowBytes = static_cast<size_t>(width) * 4;
        break;
    case PixelKind::Colour:
        break;
    }
    // The samples, compressed row by row, each row after PNG's "up" predictor (a tag byte of 2,
    // then each byte less the one above it): smooth pictures shrink several times over.
    std::string data;
    {
        Deflater deflater(name);
        // Four bytes a pixel is enough for each of the row formats read below.
        std::vector<uint8_t> row(static_cast<size_t>(width) * 4);
        std::vector<uint8_t> packed(rowBytes);
        // The predictor takes the row above the first one as zeros, so the first row is stored
        // unchanged.
        std::vector<uint8_t> above(rowBytes, 0);
        // Element 0 keeps the tag 2 for every row, as the loop below writes from element 1 on.
        std::vector<uint8_t> filtered(rowBytes + 1, 2);
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t* samples = row.data();
            switch (rows.Kind()) {
            case PixelKind::Bilevel:
                rows.Grey(y, row.data());
                // Bits are only ever set below, so the previous row's must be cleared first; this
                // also keeps the padding bits zero.
                std::fill(packed.begin(), packed.end(), 0);
                for (int32_t x = 0; x < width; ++x) {
                    if (row[static_cast<size_t>(x)] >= 128) { // 1 is white in DeviceGray
                        // The leftmost pixel is the highest bit: x = 10 sets 0x80 >> 2 = 0x20 in
                        // byte 1.
                        packed[static_cast<size_t>(x) / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
                    }
                }
                samples = packed.data();
                break;
            case PixelKind::Grey:
                rows.Grey(y, row.data());
                break;
            case PixelKind::FourComponent:
                rows.Rgba(y, row.data());
                break;
            case PixelKind::Colour:
                rows.Rgb(y, row.data());
                break;
            }
            for (size_t i = 0; i < rowBytes; ++i) {
                // The difference wraps modulo 256: 5 below 250 is stored as 11, and the reader
                // gets 250 + 11 = 261, which is 5 again.
                filtered[i + 1] = static_cast<uint8_t>(samples[i] - above[i]);
            }
            // The next row is predicted from the plain samples, not from the filtered bytes.
            std::copy_n(samples, rowBytes, above.data());
            deflater.Add(filtered.data(), filtered.size(), false, data);
        }
        deflater.Add(nullptr, 0, true, data);
    }

    const std::string w = Number(widthPoints);
    const std::string h = Number(heightPoints);
    // The matrix stretches PDF's unit square over the whole page. /Colors, /BitsPerComponent and
    // /Columns tell the reader how long a row is, and so where each tag byte lies.
    return OneImagePdf(widthPoints, heightPoints, w + " 0 0 " + h + " 0 0",
                       "/Width " + std::to_string(width) + " /Height " + std::to_string(height) +
                           " /ColorSpace " + space + " /BitsPerComponent " + std::to_string(bits) +
                           " /Filter /FlateDecode /DecodeParms << /Predictor 12 /Colors " +
                           std::to_string(components) + " /BitsPerComponent " +
                           std::to_string(bits) + " /Columns " + std::to_string(width) + " >>",
                       data);
}

std::string PdfOfJpeg(std::string_view jpeg, uint32_t width, uint32_t height, int components,
                      const double (&matrix)[6], double widthPoints, double heightPoints) {
    std::string placement;
    for (const double v : matrix) {
        placement += (placement.empty() ? "" : " ") + Number(v);
    }
    return OneImagePdf(widthPoints, heightPoints, placement,
                       "/Width " + std::to_string(width) + " /Height " + std::to_string(height) +
                           " /ColorSpace " + (components == 1 ? "/DeviceGray" : "/DeviceRGB") +
                           " /BitsPerComponent 8 /Filter /DCTDecode",
                       jpeg);
}

} // namespace PixmoraCli
