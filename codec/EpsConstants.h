#pragma once

#include "host/FormatCodes.h"

#include <cstddef>
#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Slots of the sibling-codec table.
inline constexpr int32_t EPS_FILTER_PDF = 0;
inline constexpr int32_t EPS_FILTER_TIF = 1;
inline constexpr int32_t EPS_FILTER_WMF = 2;
inline constexpr int32_t EPS_FILTER_COUNT = 3;

// The first four bytes of a DOS EPS file, C5 D0 D3 C6, read little-endian.
inline constexpr uint32_t EPS_DOS_MAGIC = 0xC6D3D0C5u;
inline constexpr size_t EPS_DOS_HEADER_SIZE = 30;

// LOADFILEOPTION::Flags bit: load a DOS EPS file through its preview, not its PostScript.
inline constexpr uint32_t EPS_LOAD_USE_PREVIEW = 0x20000;

// Fixed working buffers.
inline constexpr size_t EPS_STATEMENT_SIZE = 5000; // one statement, zero-terminated
inline constexpr size_t EPS_WORD_SIZE = 100;       // one word: 99 characters and a zero
inline constexpr size_t EPS_DEF_ALIAS_SIZE = 10;   // a def alias: 9 characters and a zero
inline constexpr size_t EPS_LINE_SIZE = 130;       // one line of the writer

} // namespace Pixmora::Kernel::Codecs
