// The program's own file (`currentfile`), the decode filters laid over it, and the reads that
// take parameters or a colour map from it before the image.

#include "siblings/pdf/program/Operators.h"

#include <algorithm>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

using Raster::FilterKind;

void ReadDecodeParms(const Dict& parms, Raster::FilterStep& step) {
    for (const auto& [key, value] : parms) {
        if (key == "Predictor" || key == "Colors" || key == "BitsPerComponent" ||
            key == "Columns" || key == "EarlyChange") {
            if (value.type != Type::Integer || value.integer < 0 || value.integer > 1 << 20) {
                Decline();
            }
            const int v = static_cast<int>(value.integer);
            if (key == "Predictor") {
                step.predictor = v;
            } else if (key == "Colors") {
                step.colors = v;
            } else if (key == "BitsPerComponent") {
                step.bitsPerComponent = v;
            } else if (key == "Columns") {
                step.columns = v;
            } else {
                step.earlyChange = v;
            }
        } else if (step.kind == FilterKind::Dct && (key == "ColorTransform" || key == "QFactor")) {
            continue; // the decoder follows the stream's own markers
        } else {
            Decline("filter parameter " + Quoted(key) + " not followed");
        }
    }
}

void Filter(Machine& m, int) {
    const Object nameObject = m.PopType(Type::Name);
    Raster::FilterStep step;
    const std::string& name = nameObject.name;
    if (name == "ASCIIHexDecode" || name == "AHx") {
        step.kind = FilterKind::AsciiHex;
    } else if (name == "ASCII85Decode" || name == "A85") {
        step.kind = FilterKind::Ascii85;
    } else if (name == "RunLengthDecode" || name == "RL") {
        step.kind = FilterKind::RunLength;
    } else if (name == "LZWDecode" || name == "LZW") {
        step.kind = FilterKind::Lzw;
    } else if (name == "FlateDecode" || name == "Fl") {
        step.kind = FilterKind::Flate;
    } else if (name == "DCTDecode" || name == "DCT") {
        step.kind = FilterKind::Dct;
    } else {
        Decline("filter " + Quoted(name) + " not known");
    }
    if (!m.stack.empty() && m.stack.back().type == Type::Dict) {
        const Object parms = m.Pop();
        ReadDecodeParms(*parms.dict, step);
    }
    const Object source = m.PopType(Type::File);
    if (source.file->filters.size() >= 8) {
        Decline("too many filters");
    }
    Object f;
    f.type = Type::File;
    f.file = std::make_shared<FileChain>(*source.file);
    f.file->filters.push_back(step);
    m.Push(std::move(f));
}

// readstring through one ASCII85 or ASCIIHex filter on the file (ImageMagick's colour map):
// followed only when the text up to the filter's end marker fills the string exactly, so that
// the file goes on after the marker however far the interpreter's filter read ahead.
void ReadThroughTextFilter(Machine& m, Object& str, const FileChain& chain) {
    if (m.picture.probing || m.picture.painted || chain.filters.size() != 1 ||
        (chain.filters[0].kind != FilterKind::Ascii85 &&
         chain.filters[0].kind != FilterKind::AsciiHex)) {
        Decline("a read through filters not followed");
    }
    const Object data = chain.filters[0].kind == FilterKind::Ascii85 ? m.tokens.ReadAscii85String()
                                                                     : m.tokens.ReadHexString();
    m.Charge(data.length);
    m.WorkOnBytes(data.length);
    if (data.length != str.length) {
        Decline();
    }
    std::copy(data.Data(), data.Data() + data.length, str.MutableData());
    m.Push(std::move(str));
    m.Push(Object::Bool(true));
}

// readhexstring and readstring: on a data procedure being examined, the read is recorded;
// otherwise (a colour map or a parameter read from the file) it reads the bytes.
void Read(Machine& m, bool hex) {
    Object str = m.PopType(Type::String);
    const Object file = m.PopType(Type::File);
    if (m.picture.probing) {
        m.picture.probeReads.push_back({hex, str, file.file});
        m.Push(str);
        m.Push(Object::Bool(true));
        return;
    }
    if (!file.file->filters.empty()) {
        ReadThroughTextFilter(m, str, *file.file);
        return;
    }
    if (m.picture.painted) {
        Decline("a read from the file after the image");
    }
    size_t filled = 0;
    uint8_t* out = str.MutableData();
    int high = -1;
    while (filled < str.length) {
        m.Step();
        const int c = m.text.Get();
        if (c < 0) {
            break;
        }
        if (!hex) {
            out[filled++] = static_cast<uint8_t>(c);
            continue;
        }
        const int v = (c >= '0' && c <= '9')   ? c - '0'
                      : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                      : (c >= 'A' && c <= 'F') ? c - 'A' + 10
                                               : -1;
        if (v < 0) {
            continue;
        }
        if (high < 0) {
            high = v;
        } else {
            out[filled++] = static_cast<uint8_t>(high * 16 + v);
            high = -1;
        }
    }
    const bool full = filled == str.length;
    str.length = filled;
    m.Push(std::move(str));
    m.Push(Object::Bool(full));
}

void ReadLine(Machine& m, int) {
    Object str = m.PopType(Type::String);
    const Object file = m.PopType(Type::File);
    // After the image too: the lines it reads (pdftops' skip to its end marker) are text passed
    // over, not program run.
    if (!file.file->filters.empty() || m.picture.probing) {
        Decline();
    }
    size_t filled = 0;
    bool ended = false;
    while (true) {
        m.Step();
        const int c = m.text.Get();
        if (c < 0) {
            break;
        }
        if (c == '\n' || c == '\r') {
            if (c == '\r' && m.text.Peek() == '\n') {
                m.text.Get();
            }
            ended = true;
            break;
        }
        if (filled >= str.length) {
            Decline(); // rangecheck
        }
        str.MutableData()[filled++] = static_cast<uint8_t>(c);
    }
    str.length = filled;
    m.Push(std::move(str));
    m.Push(Object::Bool(ended));
}

constexpr OperatorEntry kOperators[] = {
    {"currentfile",
     [](Machine& m, int) {
         Object f;
         f.type = Type::File;
         f.file = std::make_shared<FileChain>();
         m.Push(std::move(f));
     }},
    {"filter", Filter},
    {"readhexstring", [](Machine& m, int) { Read(m, true); }},
    {"readstring", [](Machine& m, int) { Read(m, false); }},
    {"readline", ReadLine},
    {"status",
     [](Machine& m, int) {
         m.PopType(Type::File);
         m.Push(Object::Bool(true));
     }},
    // After the image the data has been passed by; before it, skipping the program's own text
    // is not something the evaluator follows.
    {"flushfile",
     [](Machine& m, int) {
         m.PopType(Type::File);
         if (!m.picture.painted) {
             Decline("operator 'flushfile' before the image");
         }
     }},
    {"closefile",
     [](Machine& m, int) {
         m.PopType(Type::File);
         if (!m.picture.painted) {
             Decline("operator 'closefile' before the image");
         }
     }},
};

} // namespace

OperatorTable FileOperators() {
    return kOperators;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
