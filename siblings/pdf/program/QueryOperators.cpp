// Queries with fixed answers, fonts as far as setting one up paints nothing, and settings that
// change nothing the evaluator follows.

#include "siblings/pdf/program/Operators.h"

#include <algorithm>
#include <string_view>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

void DropOne(Machine& m, int) {
    m.Pop();
}

// The current colour as the renderer's currentgray gives it: luminance weights in single
// precision, as its own arithmetic is, so that a program comparing it sees the same number.
double CurrentGray(const Color& c) {
    const auto v = [&c](size_t i) { return static_cast<float>(c.value[i]); };
    switch (c.space) {
    case Raster::ColorSpace::Gray:
        return v(0);
    case Raster::ColorSpace::Rgb:
        return 0.3f * v(0) + 0.59f * v(1) + 0.11f * v(2);
    case Raster::ColorSpace::Cmyk:
        return 1.0f - std::min(1.0f, 0.3f * v(0) + 0.59f * v(1) + 0.11f * v(2) + v(3));
    case Raster::ColorSpace::Indexed:
        break;
    }
    Decline("currentgray of an indexed colour not followed");
}

void PushText(Machine& m, std::string_view text) {
    m.Push(Object::String(m.NewBytes(text.size())));
    std::copy(text.begin(), text.end(), m.Top().MutableData());
}

void NewFont(Machine& m, int) {
    m.Pop();
    m.PopType(Type::Dict);
    m.PushDict(m.NewDict());
}

constexpr OperatorEntry kOperators[] = {
    {"languagelevel", [](Machine& m, int) { m.Push(Object::Int(3)); }},
    {"currentpacking", [](Machine& m, int) { m.Push(Object::Bool(false)); }},
    {"currentglobal", [](Machine& m, int) { m.Push(Object::Bool(false)); }},
    {"vmstatus",
     [](Machine& m, int) {
         m.Push(Object::Int(0));
         m.Push(Object::Int(0));
         m.Push(Object::Int(1 << 24));
     }},
    {"findfont",
     [](Machine& m, int) {
         m.Pop();
         m.PushDict(m.NewDict());
     }},
    {"scalefont", NewFont},
    {"makefont", NewFont},
    {"setfont", DropOne},
    {"setpacking", DropOne},
    {"setglobal", DropOne},
    // Overprint's mode only matters on a separations device, which the renderer's is not.
    {"setoverprintmode", DropOne},
    {"flush", [](Machine&, int) {}},
    // What the renderer says of itself and its device, for prologues that ask before they
    // choose a way to paint (a colour device, its transfer, its level).
    {"currentgray", [](Machine& m, int) { m.PushReal(CurrentGray(m.gs.color)); }},
    {"currenttransfer", [](Machine& m, int) { m.Push(m.NewArray({}, true)); }},
    {"processcolors", [](Machine& m, int) { m.Push(Object::Int(3)); }},
    {"product", [](Machine& m, int) { PushText(m, "GPL Ghostscript"); }},
    {"version", [](Machine& m, int) { PushText(m, "3010"); }},
    {"revision", [](Machine& m, int) { m.Push(Object::Int(10000)); }},
    {"serialnumber", [](Machine& m, int) { m.Push(Object::Int(42)); }},
};

} // namespace

OperatorTable QueryOperators() {
    return kOperators;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
