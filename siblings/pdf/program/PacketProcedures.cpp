#include "siblings/pdf/program/PacketProcedures.h"

#include "siblings/pdf/program/Machine.h"
#include "siblings/pdf/program/ProcedureText.h"

#include <string_view>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

// The procedures' text once bound, as their prologue defines them. Each call reads one packet by
// readhexstring (the colour into `color_packet`, or an index whose colour it takes from
// `colormap`; with `compression` not 0 a count byte too) and answers `pixels` filled with the
// colour over the run.
constexpr std::string_view kRun =
    "~compression 0 eq { /number_pixels 3 def } { currentfile ~byte readhexstring pop 0 get "
    "/number_pixels exch 1 add 3 mul def } ifelse 0 3 ~number_pixels 1 sub { ~pixels exch "
    "~color_packet putinterval } for ~pixels 0 ~number_pixels getinterval }";
constexpr std::string_view kDirect = "{ currentfile ~color_packet readhexstring pop pop ";
constexpr std::string_view kPseudo =
    "{ currentfile ~byte readhexstring pop 0 get /offset exch 3 mul def /color_packet ~colormap "
    "~offset 3 getinterval def ";

// The longest run a count byte gives, in bytes of `pixels`.
constexpr size_t kMaxRunBytes = 256 * 3;

const Object* StringNamed(Machine& m, const char* name) {
    const Object* o = m.Lookup(name);
    return o != nullptr && o->type == Type::String ? o : nullptr;
}

} // namespace

bool RecognisePacketProcedure(Machine& m, const Object& procedure, Raster::ImageSource& source) {
    if (!procedure.IsProcedure() || procedure.length != 1 || procedure.Item(0).type != Type::Name ||
        !procedure.Item(0).exec) {
        return false;
    }
    const std::string& name = procedure.Item(0).name;
    const bool indexed = name == "PseudoClassPacket";
    if (!indexed && name != "DirectClassPacket") {
        return false;
    }
    if (ProcedureText(m, name.c_str()) !=
        std::string(indexed ? kPseudo : kDirect) + std::string(kRun)) {
        return false;
    }
    const Object* compression = m.Lookup("compression");
    const Object* byte = StringNamed(m, "byte");
    const Object* pixels = StringNamed(m, "pixels");
    const Object* colour = StringNamed(m, "color_packet");
    const Object* colormap = StringNamed(m, "colormap");
    if (compression == nullptr || compression->type != Type::Integer || byte == nullptr ||
        byte->length != 1 || pixels == nullptr) {
        return false;
    }
    const bool runLength = compression->integer != 0;
    if (pixels->length < (runLength ? kMaxRunBytes : 3)) {
        return false; // the interpreter would stop at a range error
    }
    // Strings that share storage would see each other's writes: not the prologue's own.
    if (pixels->bytes == byte->bytes) {
        return false;
    }
    if (indexed) {
        if (colormap == nullptr || colormap->length < 3 || colormap->bytes == pixels->bytes ||
            colormap->bytes == byte->bytes) {
            return false;
        }
        source.kind = Raster::SourceKind::Packets;
        source.packets.indexed = true;
        source.packets.colormap.assign(colormap->Data(),
                                       colormap->Data() + colormap->length / 3 * 3);
    } else {
        if (colour == nullptr || colour->length != 3 || colour->bytes == pixels->bytes ||
            colour->bytes == byte->bytes) {
            return false;
        }
        // Packets even without runs (three bytes a call, the hexadecimal text itself): at the
        // end of the file the procedure answers its last colour again, as no plain read does.
        source.kind = Raster::SourceKind::Packets;
    }
    source.packets.runLength = runLength;
    source.filters.clear();
    source.chunkBytes = 3;
    return true;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
