#pragma once

#include "siblings/pdf/renderer/Interpreter.h"

namespace Pixmora::Renderer {

// Takes jobs from the control socket until it closes (the calling process ended or let the
// renderer go), forks a child for each, kills a child's group past its job's time or when its
// caller has gone, and answers each job on its own socket with how the child ended and what it
// used. On the way out every child still running is killed and reaped. Single-threaded: the
// children are forked from a process with one thread. Right after the second page's child is
// forked, a copy of the renderer (the warmer) is forked to warm its interpreter; the pages
// until it is warm run from the initialised state here, and every later job is handed to it
// (the warm-up, a tenth of a second and more, mostly the CMYK colour link, runs on a core of its
// own: no page waits for it). A warmer that fails or dies leaves the jobs here.
int ServeJobs(Interpreter& interpreter, int control);

} // namespace Pixmora::Renderer
