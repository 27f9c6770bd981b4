#pragma once

#include "siblings/pdf/program/Machine.h"

#include <span>
#include <string_view>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// The operators the evaluator knows, one table a family (each in its own file); an operator
// object's `op` is its index in AllOperators().
using OperatorTable = std::span<const OperatorEntry>;

OperatorTable StackOperators();
OperatorTable MathOperators();
OperatorTable ControlOperators();
OperatorTable DictionaryOperators();
OperatorTable ArrayStringOperators();
OperatorTable FileOperators();
OperatorTable GraphicsOperators();
OperatorTable ColorOperators();
OperatorTable ImageOperators();
OperatorTable QueryOperators();
OperatorTable ResourceOperators();

// Moves the operators that are not systemdict's from it to their own dictionaries (statusdict,
// the CIDInit procedure set), once the machine has made systemdict.
void PlaceOwnDictionaries(Machine& m);

// Puts the elements of `source` over those of `target` from `at` (putinterval, and copy of one
// string or array into another): same types, strings or arrays, fitting, else Declined. The work
// is charged, and the two may share their storage.
void CopyElements(Machine& m, const Object& source, Object& target, size_t at);

// Every family's operators, in one table, built once.
OperatorTable AllOperators();

// Whether the interpreter has `name` as an operator that the evaluator does not emulate (a
// program that asks whether one exists may go a way the evaluator cannot follow), and what it
// does ("paints text"); null for the others.
const char* UnemulatedOperator(std::string_view name);

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
