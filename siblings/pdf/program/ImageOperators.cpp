// The painting operators: image, colorimage and imagemask (their data sources classified, the
// bands of one picture joined), and showpage.

#include "siblings/pdf/program/DataExtent.h"
#include "siblings/pdf/program/DataProcedures.h"
#include "siblings/pdf/program/Operators.h"
#include "siblings/pdf/program/PacketProcedures.h"
#include "siblings/pdf/program/ProcedureText.h"
#include "siblings/pdf/raster/ImageLayout.h"

#include <algorithm>
#include <cmath>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

using Raster::ColorSpace;
using Raster::ComponentsOf;
using Raster::FilterKind;
using Raster::ImagePlan;
using Raster::ImageSource;
using Raster::SourceKind;

struct ImageArgs {
    int64_t width = 0;
    int64_t height = 0;
    int64_t bits = 0;
    Matrix matrix;
    std::vector<Object> sources;
    bool multiple = false;
    bool hasDecode = false;
    std::vector<double> decode;
    bool polarity = false; // imagemask: true paints the 1 samples
};

int64_t DictInt(const Dict& d, const char* key) {
    const auto it = d.find(key);
    if (it == d.end() || it->second.type != Type::Integer) {
        Decline(std::string("image dictionary without an integer ") + key);
    }
    return it->second.integer;
}

void ReadImageDict(const Dict& d, ImageArgs& args, bool mask) {
    for (const auto& [key, value] : d) {
        if (key != "ImageType" && key != "Width" && key != "Height" && key != "BitsPerComponent" &&
            key != "Decode" && key != "ImageMatrix" && key != "DataSource" &&
            key != "MultipleDataSources" && key != "Interpolate") {
            Decline("image dictionary key " + Quoted(key) + " not followed");
        }
    }
    if (DictInt(d, "ImageType") != 1) {
        Decline("an image type other than 1");
    }
    args.width = DictInt(d, "Width");
    args.height = DictInt(d, "Height");
    args.bits = mask ? 1 : DictInt(d, "BitsPerComponent");
    if (mask && d.count("BitsPerComponent") != 0 && DictInt(d, "BitsPerComponent") != 1) {
        Decline();
    }
    const auto im = d.find("ImageMatrix");
    const auto ds = d.find("DataSource");
    if (im == d.end() || ds == d.end()) {
        Decline("image dictionary without its matrix or data source");
    }
    args.matrix = MatrixOf(im->second);
    const auto multi = d.find("MultipleDataSources");
    if (multi != d.end()) {
        if (multi->second.type != Type::Boolean) {
            Decline();
        }
        args.multiple = multi->second.boolean;
    }
    if (args.multiple) {
        if (ds->second.type != Type::Array || ds->second.exec) {
            Decline();
        }
        for (size_t i = 0; i < ds->second.length; ++i) {
            args.sources.push_back(ds->second.Item(i));
        }
    } else {
        args.sources.push_back(ds->second);
    }
    const auto decode = d.find("Decode");
    if (decode != d.end()) {
        if (decode->second.type != Type::Array || decode->second.length > 8) {
            Decline();
        }
        args.hasDecode = true;
        for (size_t i = 0; i < decode->second.length; ++i) {
            if (!decode->second.Item(i).IsNumber()) {
                Decline();
            }
            args.decode.push_back(decode->second.Item(i).Number());
        }
    } else if (!mask) {
        Decline("image dictionary without Decode"); // the dictionary form needs it
    }
    if (mask) {
        // Decode [0 1] paints the 0 samples, [1 0] the 1 samples.
        if (args.decode.size() == 2 && args.decode[0] == 1 && args.decode[1] == 0) {
            args.polarity = true;
        } else if (args.decode.size() == 2 && args.decode[0] == 0 && args.decode[1] == 1) {
            args.polarity = false;
        } else {
            Decline();
        }
        args.hasDecode = false;
    }
}

// pnmtops -rle: `{ STR readstring }` where its prologue's readstring fills STR from run-length
// records in hexadecimal, read one string's worth at a time (its writer ends a run at every
// string's end). That is the file through ASCIIHex and RunLength, dealt out a string at a time.
bool IsRunLengthRead(Machine& m, const Object& proc, ImageSource& s) {
    static const std::string kReadString =
        "{ dup length 0 { 3 copy exch 1 index sub getinterval ~readrlestring add 2 copy le { "
        "exit } if } loop pop pop }";
    static const std::string kReadRle =
        "{ /rlestr exch def currentfile ~rlestr1 readhexstring pop 0 get dup 127 le { "
        "currentfile ~rlestr 0 4 3 roll 1 add getinterval readhexstring pop length } { 257 "
        "exch sub dup currentfile ~rlestr1 readhexstring pop 0 get exch 0 exch 1 exch 1 sub { "
        "~rlestr exch 2 index put } for pop } ifelse }";
    if (proc.length != 2 || proc.Item(0).type != Type::Name || !proc.Item(0).exec ||
        proc.Item(1).type != Type::Name || proc.Item(1).name != "readstring") {
        return false;
    }
    const Object* str = m.Lookup(proc.Item(0).name);
    const Object* one = m.Lookup("rlestr1");
    if (str == nullptr || str->type != Type::String || str->length == 0 || one == nullptr ||
        one->type != Type::String || one->length != 1 ||
        ProcedureText(m, "readstring") != kReadString ||
        ProcedureText(m, "readrlestring") != kReadRle) {
        return false;
    }
    s.kind = SourceKind::ReadString;
    s.chunkBytes = static_cast<uint32_t>(str->length);
    s.filters = {Raster::FilterStep{}, Raster::FilterStep{}};
    s.filters[0].kind = FilterKind::AsciiHex;
    s.filters[1].kind = FilterKind::RunLength;
    s.filters[1].endMark = false; // 257 - 128: a run of 129
    return true;
}

// The source's data as the decoder reads it; `reads` what a procedure reads through (one filter,
// which one source per component must share) and into. `need` is the bytes the source must
// deliver, `single` whether it is the image's only source.
ImageSource ClassifySource(Machine& m, const Object& source, int depth, uint64_t need, bool single,
                           SourceReads& reads) {
    ImageSource s;
    reads = SourceReads{};
    if (source.type == Type::File) {
        s.kind = SourceKind::File;
        s.filters = source.file->filters;
        return s;
    }
    if (!source.IsProcedure()) {
        Decline("an image data source not followed");
    }
    if (IsRunLengthRead(m, source, s)) {
        reads.fills = m.Lookup(source.Item(0).name)->bytes;
        return s;
    }
    if (RecognisePacketProcedure(m, source, s)) {
        return s;
    }
    return DataProcedureSource(m, source, depth, need, single, reads);
}

// Whether `plan`, painted at `toPage`, is the next band of the picture painted so far: the same
// kind of samples read the same way, placed right under the last band's rows (writers that paint
// a picture a few rows at a time, each band with data of its own).
bool ContinuesPicture(const PictureState& p, const ImagePlan& plan, const Matrix& toPage) {
    const ImagePlan& first = p.found.bands.front();
    if (plan.width != first.width || plan.bitsPerComponent != first.bitsPerComponent ||
        plan.space != first.space || plan.base != first.base || plan.hival != first.hival ||
        plan.lookup != first.lookup || plan.hasDecode != first.hasDecode ||
        plan.decode != first.decode || plan.mask || first.mask ||
        plan.sources.size() != first.sources.size()) {
        return false;
    }
    for (size_t i = 0; i < plan.sources.size(); ++i) {
        const ImageSource& a = plan.sources[i];
        const ImageSource& b = first.sources[i];
        if (a.kind != b.kind || a.chunkBytes != b.chunkBytes ||
            a.filters.size() != b.filters.size()) {
            return false;
        }
    }
    const Matrix& m = p.last;
    const double scale = std::max({std::fabs(m.a), std::fabs(m.b), std::fabs(m.c), std::fabs(m.d)});
    auto near = [scale](double x, double y) { return std::fabs(x - y) <= scale * 1e-6; };
    const double h = p.found.bands.back().height;
    return near(toPage.a, m.a) && near(toPage.b, m.b) && near(toPage.c, m.c) &&
           near(toPage.d, m.d) && near(toPage.e, m.c * h + m.e) && near(toPage.f, m.d * h + m.f);
}

void Paint(Machine& m, const ImageArgs& args, const Color& color, bool mask, int depth) {
    PictureState& p = m.picture;
    if (p.shown || p.probing || p.running) {
        Decline("an image on a second page or inside a data procedure");
    }
    if (args.width <= 0 || args.height <= 0 || args.width > INT32_MAX || args.height > INT32_MAX ||
        args.width * args.height > (int64_t{1} << 40)) {
        Decline("image size out of range"); // far past any pixel limit
    }
    if (args.bits != 1 && args.bits != 2 && args.bits != 4 && args.bits != 8 && args.bits != 12 &&
        args.bits != 16) {
        Decline("bits per component out of range");
    }
    ImagePlan plan;
    plan.width = static_cast<uint32_t>(args.width);
    plan.height = static_cast<uint32_t>(args.height);
    plan.bitsPerComponent = static_cast<int>(args.bits);
    plan.space = mask ? ColorSpace::Gray : color.space;
    if (!mask && color.space == ColorSpace::Indexed) {
        plan.base = color.base;
        plan.hival = color.hival;
        plan.lookup = color.lookup;
    }
    const int components = ComponentsOf(plan.space);
    if (args.multiple && args.sources.size() != static_cast<size_t>(components)) {
        Decline();
    }
    if (args.hasDecode) {
        if (args.decode.size() != static_cast<size_t>(2 * components)) {
            Decline("a Decode array of the wrong size");
        }
        // Past the sample range the interpreter's mapping wraps where ours would clamp; at 16
        // bits it keeps to the plain mapping whatever the array says.
        const double top = plan.space == ColorSpace::Indexed ? double((1 << args.bits) - 1) : 1.0;
        for (size_t i = 0; i < args.decode.size(); ++i) {
            const double v = args.decode[i];
            if (!(v >= 0 && v <= top)) {
                Decline("a Decode array outside the sample range");
            }
            if (args.bits == 16 && v != (i % 2 == 0 ? 0.0 : top)) {
                Decline("a Decode array other than the plain one at 16 bits");
            }
            // A pair that maps every sample to one value is the interpreter's own case.
            if (i % 2 == 1 && v == args.decode[i - 1]) {
                Decline("a Decode pair of one value");
            }
            // Indices between the table's entries are rounded by the interpreter's own rule.
            if (plan.space == ColorSpace::Indexed && v != (i % 2 == 0 ? 0.0 : top)) {
                Decline("a Decode array other than the plain one for a colour table");
            }
        }
        plan.hasDecode = true;
        std::copy(args.decode.begin(), args.decode.end(), plan.decode.begin());
    }
    if (mask) {
        plan.mask = true;
        plan.maskPaints = args.polarity;
        plan.maskColor = RgbOf(m.gs.color);
    }
    std::vector<SourceReads> reads(args.sources.size());
    for (size_t i = 0; i < args.sources.size(); ++i) {
        plan.sources.push_back(ClassifySource(m, args.sources[i], depth, SourceBytes(plan),
                                              args.sources.size() == 1, reads[i]));
        if (reads[i].filter != reads[0].filter) {
            Decline("data procedures reading different filters");
        }
        for (size_t j = 0; j < i; ++j) {
            if (reads[i].fills != nullptr && reads[i].fills == reads[j].fills) {
                Decline("data procedures filling one string");
            }
        }
    }
    for (const ImageSource& s : plan.sources) {
        if ((s.kind == SourceKind::File) != (plan.sources[0].kind == SourceKind::File)) {
            Decline("data sources of different kinds");
        }
    }
    if (plan.sources.size() > 1 && plan.sources[0].kind == SourceKind::File) {
        Decline("separate filtered files over one text"); // not followed
    }
    if (std::fabs(args.matrix.Determinant()) < 1e-300) {
        Decline("a singular image matrix");
    }
    // The data starts where the interpreter's file position is now: past the white-space
    // character that ended the last token read, or where the last read from the file ended.
    const uint64_t start = m.text.Position();
    plan.dataOffset = start;
    plan.dataFollowsToken = false;
    const uint64_t end = FindDataEnd(plan, start, m.reader, m.keepData);
    const Matrix toPage = args.matrix.Inverse().Then(m.gs.ctm);
    if (p.painted && !ContinuesPicture(p, plan, toPage)) {
        Decline("a second painting operator");
    }
    if (p.found.bands.size() >= kMaxBands) {
        Decline("too many bands");
    }
    if (m.gs.clipped) {
        // The clip must leave the band whole.
        const Box& clip = m.gs.clip;
        const double w = plan.width;
        const double h = plan.height;
        const double xs[] = {toPage.e, toPage.a * w + toPage.e, toPage.c * h + toPage.e,
                             toPage.a * w + toPage.c * h + toPage.e};
        const double ys[] = {toPage.f, toPage.b * w + toPage.f, toPage.d * h + toPage.f,
                             toPage.b * w + toPage.d * h + toPage.f};
        const double tolerance = 1e-6 * (std::fabs(clip.x1) + std::fabs(clip.y1) + 1);
        for (size_t i = 0; i < 4; ++i) {
            if (!(xs[i] >= clip.x0 - tolerance && xs[i] <= clip.x1 + tolerance &&
                  ys[i] >= clip.y0 - tolerance && ys[i] <= clip.y1 + tolerance)) {
                Decline("a clip that crops the image");
            }
        }
    }
    if (!p.painted) {
        p.found.imageToPage = toPage;
    }
    p.last = toPage;
    p.found.bands.push_back(std::move(plan));
    p.painted = true;
    // The program goes on after the data.
    m.text.Seek(end);
}

void Image(Machine& m, bool mask, int depth) {
    ImageArgs args;
    Color color;
    if (!m.stack.empty() && m.stack.back().type == Type::Dict) {
        const Object d = m.Pop();
        ReadImageDict(*d.dict, args, mask);
        color = m.gs.color;
    } else {
        args.sources.push_back(m.Pop());
        args.matrix = MatrixOf(m.Pop());
        if (mask) {
            args.polarity = m.PopBool();
            args.bits = 1;
        } else {
            args.bits = m.PopInt();
        }
        args.height = m.PopInt();
        args.width = m.PopInt();
    }
    Paint(m, args, color, mask, depth);
}

void ColorImage(Machine& m, int depth) {
    const int64_t ncomp = m.PopInt();
    const bool multi = m.PopBool();
    if (ncomp != 1 && ncomp != 3 && ncomp != 4) {
        Decline();
    }
    ImageArgs args;
    const size_t nsources = multi ? static_cast<size_t>(ncomp) : 1;
    args.sources.resize(nsources);
    for (size_t i = nsources; i-- > 0;) {
        args.sources[i] = m.Pop();
    }
    args.multiple = multi;
    args.matrix = MatrixOf(m.Pop());
    args.bits = m.PopInt();
    args.height = m.PopInt();
    args.width = m.PopInt();
    Color color;
    color.space = ncomp == 1 ? ColorSpace::Gray : ncomp == 3 ? ColorSpace::Rgb : ColorSpace::Cmyk;
    Paint(m, args, color, false, depth);
}

constexpr OperatorEntry kOperators[] = {
    {"image", [](Machine& m, int depth) { Image(m, false, depth); }},
    {"colorimage", ColorImage},
    {"imagemask", [](Machine& m, int depth) { Image(m, true, depth); }},
    {"showpage",
     [](Machine& m, int) {
         // A page shown before the image is a page of its own.
         if (!m.picture.painted || m.picture.probing || m.picture.running) {
             Decline("a page shown before the image");
         }
         m.picture.shown = true;
     }},
};

} // namespace

OperatorTable ImageOperators() {
    return kOperators;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
