#pragma once

#include "host/KernelObject.h"
#include "host/Records.h"

#include <cstddef>
#include <cstdint>

namespace Pixmora::Kernel::Codecs {

// Fixed working buffers of the statement reader and its callers.
inline constexpr size_t EPS_STATEMENT_SIZE = 5000; // one statement, zero-terminated
inline constexpr size_t EPS_WORD_SIZE = 100;       // one word: 99 characters and a zero
inline constexpr size_t EPS_DEF_ALIAS_SIZE = 10;   // a def alias: 9 characters and a zero

// Reads the next PostScript statement of `fd`, one byte per Read call, into `pszStatement`
// (EPS_STATEMENT_SIZE bytes): white space collapsed to single blanks, braces dropped, the lines
// of a definition joined, the definition closed by the def or def alias that balances its
// literal names. 1: a statement, the stream just past it. -1: no complete statement (end of
// stream, a CR without LF, a statement that grows too long); the buffer holds what was stored,
// or the previous statement when nothing was. -13: a record, stream or buffer missing.
// `pszDefAlias` (at most EPS_DEF_ALIAS_SIZE - 1 characters, empty for none) may be null.
int32_t EpsReadStatement(INFODISPATCH* pDispatch, KernelStream* fd, char* pszStatement,
                         const char* pszDefAlias);

// Copies word `nWord` (1-based; -1 for the last) of `pszSource` into `pszWord`, which holds
// EPS_WORD_SIZE bytes: a longer word is cut to EPS_WORD_SIZE - 1 characters. Every single blank
// separates. 1 copied (for -1 on an empty text nothing is copied); -1 no such word, `pszWord`
// untouched; -13 a text missing.
int32_t EpsGetWord(const char* pszSource, char* pszWord, int32_t nWord);

// The non-negative decimal value of `pszText`, square brackets skipped, modulo 2^32 read as a
// signed value; 0 for an empty text, -1 for any other character, -13 for no text.
int32_t EpsParseNumber(const char* pszText);

} // namespace Pixmora::Kernel::Codecs
