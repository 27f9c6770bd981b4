/*
 * Copies the operator families' tables, one after another, into a single table whose positions
 * serve as operator indexes.
 */
#include "siblings/pdf/program/Operators.h"

#include <vector>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

OperatorTable AllOperators() {
    // Static and not changed once filled, so the returned span stays valid and an index keeps its
    // operator.
    static const std::vector<OperatorEntry> all = [] {
        std::vector<OperatorEntry> entries;
        for (const OperatorTable family :
             {StackOperators(), MathOperators(), ControlOperators(), DictionaryOperators(),
              ArrayStringOperators(), FileOperators(), GraphicsOperators(), ColorOperators(),
              ImageOperators(), QueryOperators(), ResourceOperators()}) {
            entries.insert(entries.end(), family.begin(), family.end());
        }
        return entries;
    }();
    return all;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
