#pragma once

#include "siblings/pdf/program/ProgramText.h"
#include "siblings/pdf/program/PsObject.h"

#include <cstddef>
#include <cstdint>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

// PostScript's scanner over a ProgramText: numbers (radix and real), names, literal `/x` and
// immediately evaluated `//x` names, strings with escapes and nesting, hexadecimal and ASCII85
// strings, `{ }` (reported as their own kinds; the evaluator builds procedures), and `[ ] << >>`
// as executable names. Comments (DSC lines included) are skipped: the interpreter treats them as
// comments too. A regular token ends at the first delimiter, and one white-space character after
// it (CR LF as one) is consumed, as the interpreter's scanner does, so that a read from
// `currentfile` starts where it would.
class Tokenizer {
public:
    enum class Kind { Object, ImmediateName, ProcBegin, ProcEnd, End };
    struct Token {
        Kind kind = Kind::End;
        Object object;
    };

    static constexpr size_t kMaxString = 1 << 20;
    static constexpr size_t kMaxName = 255;

    explicit Tokenizer(ProgramText& text) : text_(text) {}

    // The next token; Declined on a malformed or oversized one.
    Token Next();
    // The position just after the last token's own characters (before the white-space
    // character consumed after it).
    uint64_t TokenEnd() const { return tokenEnd_; }

    static bool IsWhite(int c) {
        return c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
    }
    static bool IsDelimiter(int c) {
        return c == '(' || c == ')' || c == '<' || c == '>' || c == '[' || c == ']' || c == '{' ||
               c == '}' || c == '/' || c == '%';
    }

    // The bytes of hexadecimal or ASCII85 text from the current position through its end
    // marker (`>`, `~>`): a string token's body, or all the data a text filter gives.
    Object ReadHexString();
    Object ReadAscii85String();

private:
    void SkipComment();
    Object ReadString();
    std::string ReadRegular();
    void ConsumeOneWhite();

    ProgramText& text_;
    uint64_t tokenEnd_ = 0;
};

// The number a regular token spells (integer, radix `16#FF`, real), or false.
bool ParseNumber(const std::string& text, Object& number);

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
