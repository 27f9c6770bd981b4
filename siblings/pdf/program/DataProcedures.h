#pragma once

#include "siblings/pdf/program/PsObject.h"
#include "siblings/pdf/raster/ImagePlan.h"

#include <cstdint>
#include <memory>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

class Machine;

// What a procedure source reads through and into: the filter it made (null for the file itself)
// and the string each call fills, which sources of one image must not share (the interpreter
// takes every component's string before it uses them, so one filled twice loses a component).
struct SourceReads {
    std::shared_ptr<FileChain> filter;
    std::shared_ptr<Bytes> fills;
};

// An image's data procedure that is no known writer's, as the decoder can take it:
// - one that reads the next string from the file (or a filter it makes once) at every call and
//   answers it: the file read a string at a time, decoded without the evaluator;
// - failing that, for the image's only source, one that computes its data: run by the evaluator
//   call after call as the interpreter would, under the program's work budget raised in proportion
//   to the `need` bytes it must deliver, its answers kept in memory (the file read as its calls
//   read it).
// `reads` says what the first kind reads through and into. Declined for
// any other procedure, and for one whose calls end the data early.
Raster::ImageSource DataProcedureSource(Machine& m, const Object& procedure, int depth,
                                        uint64_t need, bool single, SourceReads& reads);

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
