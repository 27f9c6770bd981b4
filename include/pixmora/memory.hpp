#pragma once

// Files held in memory: MemoryFileSystem (thread-safe) and MemoryRedirects, the redirect set
// that the convenience API's redirect forms read and write it through.
#include "kernel/Streams.h"
