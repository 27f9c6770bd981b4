#pragma once

#include "siblings/pdf/program/PsObject.h"
#include "siblings/pdf/raster/ImagePlan.h"

namespace Pixmora::Kernel::Codecs::Siblings::Program {

class Machine;

// ImageMagick's and GraphicsMagick's level-1 packet procedures (`{ DirectClassPacket }` and
// `{ PseudoClassPacket }` with their prologue's definitions, token for token, and the strings
// they fill as the prologue makes them): true with `source` the same data read natively, as
// packets. False for anything else, which the evaluator then examines itself.
bool RecognisePacketProcedure(Machine& m, const Object& procedure, Raster::ImageSource& source);

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
