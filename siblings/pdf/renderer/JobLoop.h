#pragma once

#include "siblings/pdf/renderer/Interpreter.h"

namespace Pixmora::Renderer {

// Takes jobs from the control socket until it closes (the calling process ended or let the
// renderer go), forks a child for each, kills a child's group past its job's time or when its
// caller has gone, and answers each job on its own socket with how the child ended and what it
// used. On the way out every child still running is killed and reaped. Single-threaded: the
// children are forked from a process with one thread. The interpreter is warmed right after the
// second page's child is forked: the pages before run from the initialised state (one page alone
// would not win back the warm-up, a tenth of a second, mostly the CMYK colour link), the warm-up
// goes on beside the second, and every later page starts warm. A warm-up that fails ends the
// renderer: its state cannot be trusted.
int ServeJobs(Interpreter& interpreter, int control);

} // namespace Pixmora::Renderer
