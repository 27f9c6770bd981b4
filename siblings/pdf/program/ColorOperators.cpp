// The current colour: device spaces, an indexed space over one, and the identity transfer.

#include "siblings/pdf/program/Operators.h"
#include "siblings/pdf/raster/ImageLayout.h"

#include <algorithm>
#include <cmath>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

using Raster::ColorSpace;
using Raster::ComponentsOf;

namespace {

// Clamping first keeps the product within 0 to 255, so the cast loses nothing. Halves round up:
// 0.5 gives 127.5 and so 128.
uint8_t Unit(double v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

// Takes the name bare or as the single element of an array. It also reads the base of an indexed
// space, so an indexed space over anything but these three declines.
ColorSpace DeviceSpace(const Object& o) {
    std::string name;
    if (o.type == Type::Name) {
        name = o.name;
    } else if (o.type == Type::Array && o.length == 1 && o.Item(0).type == Type::Name) {
        name = o.Item(0).name;
    } else {
        Decline("a colour space not followed");
    }
    if (name == "DeviceGray") {
        return ColorSpace::Gray;
    }
    if (name == "DeviceRGB") {
        return ColorSpace::Rgb;
    }
    if (name == "DeviceCMYK") {
        return ColorSpace::Cmyk;
    }
    Decline("colour space " + Quoted(name) + " not followed");
}

// The colour is built in a local and moved into the graphics state last, so operands that decline
// leave the current colour as it was.
void SetColorSpace(Machine& m, int) {
    const Object o = m.Pop();
    Color c;
    if (o.type == Type::Array && o.length == 4 && o.Item(0).type == Type::Name &&
        o.Item(0).name == "Indexed") {
        c.space = ColorSpace::Indexed;
        c.base = DeviceSpace(o.Item(1));
        const Object& hival = o.Item(2);
        const Object& lookup = o.Item(3);
        if (hival.type != Type::Integer || hival.integer < 0 || hival.integer > 4095 ||
            lookup.type != Type::String) {
            Decline();
        }
        c.hival = static_cast<int>(hival.integer);
        // `hival` is the highest index, not the count: 255 over DeviceRGB needs 256 * 3 = 768
        // bytes.
        const size_t need =
            static_cast<size_t>(c.hival + 1) * static_cast<size_t>(ComponentsOf(c.base));
        if (lookup.length < need) {
            Decline();
        }
        // The table is copied, so later writes to the string do not reach the colour. Bytes past
        // `need` are dropped.
        c.lookup.assign(lookup.Data(), lookup.Data() + need);
    } else {
        c.space = DeviceSpace(o);
        if (c.space == ColorSpace::Cmyk) {
            // A CMYK space starts out black: with the fourth component at 1, RgbOf gives 0 for
            // each channel.
            c.value[3] = 1;
        }
    }
    m.gs.color = std::move(c);
}

// Replaces space and components together, so nothing of an earlier indexed colour remains.
void SetDeviceColor(Machine& m, ColorSpace space) {
    Color c;
    c.space = space;
    // The last component is on top of the stack: for `0.1 0.2 0.3 setrgbcolor`, 0.3 is popped
    // first, into value[2].
    for (int i = ComponentsOf(space); i-- > 0;) {
        c.value[static_cast<size_t>(i)] = m.PopNumber();
    }
    m.gs.color = std::move(c);
}

constexpr OperatorEntry kOperators[] = {
    {"setgray", [](Machine& m, int) { SetDeviceColor(m, ColorSpace::Gray); }},
    {"setrgbcolor", [](Machine& m, int) { SetDeviceColor(m, ColorSpace::Rgb); }},
    {"setcmykcolor", [](Machine& m, int) { SetDeviceColor(m, ColorSpace::Cmyk); }},
    {"setcolorspace", SetColorSpace},
    {"setcolor",
     [](Machine& m, int) {
         // Changes the components in place and keeps the space. An indexed colour takes one
         // number, whatever its base.
         Color& c = m.gs.color;
         const int n = c.space == ColorSpace::Indexed ? 1 : ComponentsOf(c.space);
         for (int i = n; i-- > 0;) {
             c.value[static_cast<size_t>(i)] = m.PopNumber();
         }
     }},
    {"settransfer",
     [](Machine& m, int) {
         // Only the identity, which changes nothing.
         const Object proc = m.PopProc();
         if (proc.length != 0) {
             Decline("a transfer function not followed");
         }
     }},
};

} // namespace

std::array<uint8_t, 3> RgbOf(const Color& c) {
    const auto& v = c.value;
    switch (c.space) {
    case ColorSpace::Gray:
        return {Unit(v[0]), Unit(v[0]), Unit(v[0])};
    case ColorSpace::Rgb:
        return {Unit(v[0]), Unit(v[1]), Unit(v[2])};
    case ColorSpace::Cmyk:
        // Black is added to each ink and the sum capped at 1 before it is taken from white: cyan
        // 0.2 with black 0.3 leaves red at 0.5, which is 128.
        return {Unit(1 - std::min(1.0, v[0] + v[3])), Unit(1 - std::min(1.0, v[1] + v[3])),
                Unit(1 - std::min(1.0, v[2] + v[3]))};
    case ColorSpace::Indexed:
        break;
    }
    Decline("an image mask in an indexed colour");
}

OperatorTable ColorOperators() {
    return kOperators;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
