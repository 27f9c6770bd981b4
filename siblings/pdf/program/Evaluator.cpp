#include "siblings/pdf/program/Evaluator.h"

#include "siblings/pdf/program/Machine.h"

namespace Pixmora::Kernel::Codecs::Siblings::Program {

PaintedImage EvaluateProgram(StreamReader& reader) {
    Machine machine(reader);
    return machine.Run();
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
