#pragma once

#include "siblings/pdf/program/PsObject.h"

#include <string>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

class Machine;

// The text of a procedure, white space made single, for comparing it with a known writer's
// prologue: operators bare, names looked up when it runs marked `~`, literal names `/`,
// integers as numbers. Declined past a few KB.
void AppendText(const Object& o, std::string& out, int depth);

// The text of the procedure that `name` stands for now; empty when it is none.
std::string ProcedureText(Machine& m, const char* name);

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
