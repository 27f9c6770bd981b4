#pragma once

#include "host/KernelObject.h"
#include "host/Records.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace Pixmora::Kernel::Codecs {

class StatementInput;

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

// The same over `input`, whose kind decides how the stream is read (inspect/StatementInput.h):
// the header reader reads ahead and settles the stream once it is done. `defAlias` is the alias
// as EpsReadStatement takes it (empty for none); `length` receives the statement's length on 1,
// up to its first NUL as a zero-terminated text's.
int32_t EpsScanStatement(StatementInput& input, char* pszStatement, std::string_view defAlias,
                         size_t& length);

// Copies word `nWord` (1-based; -1 for the last) of `pszSource` into `pszWord`, which holds
// EPS_WORD_SIZE bytes: a longer word is cut to EPS_WORD_SIZE - 1 characters. Every single blank
// separates. 1 copied (for -1 on an empty text nothing is copied); -1 no such word, `pszWord`
// untouched; -13 a text missing.
int32_t EpsGetWord(const char* pszSource, char* pszWord, int32_t nWord);

// Where EpsGetWord(-1) finds the last word of text[0 .. length): after the last blank at index 1
// or later, else at 0.
inline size_t EpsLastWordStart(const char* text, size_t length) {
    // Index 0 is never a separator: a text that begins with a blank is its own last word.
    for (size_t i = length > 0 ? length - 1 : 0; i >= 1; --i) {
        if (text[i] == ' ') {
            return i + 1;
        }
    }
    return 0;
}

// The non-negative decimal value of `pszText`, square brackets skipped, modulo 2^32 read as a
// signed value; 0 for an empty text, -1 for any other character, -13 for no text.
int32_t EpsParseNumber(const char* pszText);

} // namespace Pixmora::Kernel::Codecs
