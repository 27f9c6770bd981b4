/*
 * Gives each evaluation a Machine of its own, built over the caller's reader and limits, and
 * returns its result.
 */
#include "siblings/pdf/program/Evaluator.h"

#include "siblings/pdf/program/Machine.h"

namespace Pixmora::Kernel::Codecs::Siblings::Program {

PaintedImage EvaluateProgram(StreamReader& reader, const EvaluatorLimits& limits) {
    Machine machine(reader, limits);
    return machine.Run();
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
