#pragma once

#include "host/KernelObject.h"
#include "host/Redirects.h"

#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// The most one Read or Write is asked for: a section's length is an unsigned 32-bit value, the
// redirect count a signed one, so a section of 2^31 bytes or more moves in pieces.
inline constexpr uint32_t EPS_SECTION_PIECE = 1u << 30;

// Reads `length` bytes into `buffer` in pieces of at most `piece` bytes (0 or more than
// INT32_MAX: EPS_SECTION_PIECE) and returns how many arrived; it stops at the first piece that
// comes short.
uint64_t ReadInPieces(const Interfaces::KernelInterfaceRead& read, KernelStream* stream,
                      uint8_t* buffer, uint64_t length, uint32_t piece = EPS_SECTION_PIECE);
// The same for writing; the buffer is left as it is.
uint64_t WriteInPieces(const Interfaces::KernelInterfaceWrite& write, KernelStream* stream,
                       const uint8_t* buffer, uint64_t length, uint32_t piece = EPS_SECTION_PIECE);

} // namespace Pixmora::Kernel::Codecs
