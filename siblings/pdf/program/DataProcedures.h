#pragma once

#include "siblings/pdf/program/PsObject.h"
#include "siblings/pdf/raster/ImagePlan.h"

#include <cstdint>
#include <memory>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

class Machine;

// An image's data procedure that is no known writer's, as the decoder can take it:
// - one that reads the next string from the file (or a filter it makes once) at every call and
//   answers it: the file read a string at a time, decoded without the evaluator;
// - failing that, for the image's only source, one that computes its data: run by the evaluator
//   call after call as the interpreter would, under the program's work budget raised in proportion
//   to the `need` bytes it must deliver, its answers kept in memory (the file read as its calls
//   read it).
// `stream` is the filter the first kind reads through (null for the file itself). Declined for
// any other procedure, and for one whose calls end the data early.
Raster::ImageSource DataProcedureSource(Machine& m, const Object& procedure, int depth,
                                        uint64_t need, bool single,
                                        std::shared_ptr<FileChain>& stream);

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
