/*
 * Cuts PostScript text into tokens. Next skips white space and comments, chooses by the first
 * byte, and leaves the rest of a string, name or number to the matching reader, which starts just
 * behind the bytes that chose it. Braces come out as tokens of their own, so putting procedures
 * together is the caller's work. Malformed text ends in Decline, which the code relies on not to
 * return. tokenEnd_ marks where the token itself stopped, while the text may already stand one
 * line end or blank further on.
 */
#include "siblings/pdf/program/Tokenizer.h"

#include "siblings/pdf/program/Decline.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace Pixmora::Kernel::Codecs::Siblings::Program {

namespace {

// A digit's value in any radix up to 36 (letters of either case from 10 on); 99 for any other byte.
int DigitValue(int c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'z') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'Z') {
        return c - 'A' + 10;
    }
    return 99;
}

int HexValue(int c) {
    const int d = DigitValue(c);
    return d < 16 ? d : -1;
}

void Append(Bytes& out, int c) {
    // Tested before adding, so a string of exactly kMaxString bytes still passes.
    if (out.size() >= Tokenizer::kMaxString) {
        Decline();
    }
    out.push_back(static_cast<uint8_t>(c));
}

} // namespace

// False means the text is not a number and leaves `number` untouched; Next then makes it an
// executable name. Only a well-formed number that is too large declines.
bool ParseNumber(const std::string& text, Object& number) {
    if (text.empty() || text.size() > 64) {
        return false;
    }
    // Radix: base#digits, base 2 to 36, the value taken as an unsigned 32-bit integer.
    const size_t hash = text.find('#');
    if (hash != std::string::npos) {
        // One or two digits must stand before the # and at least one after it.
        if (hash == 0 || hash > 2 || hash + 1 == text.size()) {
            return false;
        }
        int base = 0;
        for (size_t i = 0; i < hash; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return false;
            }
            base = base * 10 + (text[i] - '0');
        }
        if (base < 2 || base > 36) {
            return false;
        }
        uint64_t value = 0;
        for (size_t i = hash + 1; i < text.size(); ++i) {
            const int d = DigitValue(static_cast<unsigned char>(text[i]));
            // DigitValue's 99 is above any base, so this one test refuses both foreign bytes and
            // digits too large for the base, such as the 8 in 8#18.
            if (d >= base) {
                return false;
            }
            value = value * static_cast<uint64_t>(base) + static_cast<uint64_t>(d);
            // Tested after each digit, so the 64-bit product of the next round cannot wrap.
            if (value > 0xFFFFFFFFu) {
                return false;
            }
        }
        // The 32 bits as the interpreter keeps them: 16#FFFFFFFF is -1.
        number = Object::Int(static_cast<int32_t>(static_cast<uint32_t>(value)));
        return true;
    }
    size_t i = 0;
    if (text[i] == '+' || text[i] == '-') {
        ++i;
    }
    bool digits = false;
    bool real = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        real = true;
        for (++i; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            digits = true;
        }
    }
    // One digit on either side of the point is enough: `4.` and `.5` are numbers, while `-` and
    // `.` are names.
    if (!digits) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        real = true;
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        const size_t start = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        }
        // An exponent without digits makes the whole text a name, as in `1e`.
        if (i == start) {
            return false;
        }
    }
    if (i != text.size()) {
        return false;
    }
    // strtoll sets errno only on failure, so an older value must be cleared first. errno then
    // catches what exceeds 64 bits and the comparison what exceeds 32: 2147483647 stays an
    // integer, 2147483648 goes on to strtod.
    errno = 0;
    if (!real) {
        const long long v = std::strtoll(text.c_str(), nullptr, 10);
        if (errno == 0 && v >= INT32_MIN && v <= INT32_MAX) {
            number = Object::Int(v);
            return true;
        }
        // An integer past 32 bits is a real, as the interpreter reads it.
    }
    const double d = std::strtod(text.c_str(), nullptr);
    // The interpreter's reals are single precision: a larger one is its limitcheck.
    if (!std::isfinite(d) || std::fabs(d) > std::numeric_limits<float>::max()) {
        Decline("a number past the interpreter's range");
    }
    // The value stays in double precision; only its range is held to that of a float.
    number = Object::Real(d);
    return true;
}

// The byte that ends the comment stays unread, for the loop in Next to deal with.
void Tokenizer::SkipComment() {
    // A form feed ends a comment too, as it ends a line for the renderer's scanner.
    for (int c = text_.Peek(); c >= 0 && c != '\n' && c != '\r' && c != '\f'; c = text_.Peek()) {
        text_.Get();
    }
}

// PostScript counts one white-space character after a name or number as part of it, with CR LF as
// one. Skipping more could eat the first bytes of data that follows an operator in the file.
void Tokenizer::ConsumeOneWhite() {
    const int c = text_.Peek();
    if (!IsWhite(c)) {
        return;
    }
    text_.Get();
    if (c == '\r' && text_.Peek() == '\n') {
        text_.Get();
    }
}

Object Tokenizer::ReadString() {
    Bytes out;
    // The opening parenthesis is already read. Balanced inner ones belong to the string: (a(b)c)
    // gives a(b)c.
    int depth = 1;
    while (true) {
        int c = text_.Get();
        if (c < 0) {
            Decline();
        }
        if (c == '(') {
            ++depth;
        } else if (c == ')') {
            if (--depth == 0) {
                break;
            }
        } else if (c == '\\') {
            // Reading the escaped byte here keeps it from the tests above, so \( and \) do not
            // change the depth.
            c = text_.Get();
            switch (c) {
            case 'n':
                c = '\n';
                break;
            case 'r':
                c = '\r';
                break;
            case 't':
                c = '\t';
                break;
            case 'b':
                c = '\b';
                break;
            case 'f':
                c = '\f';
                break;
            case '\\':
            case '(':
            case ')':
                break;
            // A backslash before a line end joins the lines: `continue` goes to the outer loop and
            // so passes over Append, where `break` would only leave the switch.
            case '\r':
                if (text_.Peek() == '\n') {
                    text_.Get();
                }
                continue;
            case '\n':
                continue;
            case -1:
                Decline();
            default:
                if (c >= '0' && c <= '7') {
                    // At most three octal digits count and the low 8 bits are kept: \101 is 65,
                    // \777 is 255, and \1234 is the byte \123 followed by the character 4.
                    int v = c - '0';
                    for (int k = 0; k < 2 && text_.Peek() >= '0' && text_.Peek() <= '7'; ++k) {
                        v = v * 8 + (text_.Get() - '0');
                    }
                    c = v & 0xFF;
                }
                // Any other escaped character stands for itself.
                break;
            }
        } else if (c == '\r') {
            // An end of line in a string is one newline, whichever it was.
            if (text_.Peek() == '\n') {
                text_.Get();
            }
            c = '\n';
        }
        Append(out, c);
    }
    return Object::String(std::move(out));
}

Object Tokenizer::ReadHexString() {
    Bytes out;
    // The first digit of a pair waits here, -1 meaning none, so white space may split a pair.
    int high = -1;
    while (true) {
        const int c = text_.Get();
        if (c < 0) {
            Decline();
        }
        if (c == '>') {
            break;
        }
        if (IsWhite(c)) {
            continue;
        }
        const int v = HexValue(c);
        if (v < 0) {
            Decline();
        }
        if (high < 0) {
            high = v;
        } else {
            Append(out, high * 16 + v);
            high = -1;
        }
    }
    // A missing last digit counts as 0: <ABC> gives the bytes AB and C0.
    if (high >= 0) {
        Append(out, high * 16);
    }
    return Object::String(std::move(out));
}

Object Tokenizer::ReadAscii85String() {
    Bytes out;
    uint32_t group[5];
    int count = 0;
    // Turns n digits into n-1 bytes. A short group is filled up with the highest digit, 84,
    // because zeros could lower the bytes kept: `5l` has digits 20 and 75 and gives 65 this way,
    // but would give 64 with zeros.
    auto flush = [&](int n) {
        uint64_t v = 0;
        for (int k = 0; k < 5; ++k) {
            v = v * 85 + (k < n ? group[k] : 84);
        }
        // Five digits can reach 85^5 - 1, which is more than 32 bits hold; hence the 64-bit sum
        // and this test.
        if (v > 0xFFFFFFFFu) {
            Decline();
        }
        for (int k = 0; k < n - 1; ++k) {
            Append(out, static_cast<int>((v >> (24 - 8 * k)) & 0xFF));
        }
    };
    while (true) {
        const int c = text_.Get();
        if (c < 0) {
            Decline();
        }
        if (IsWhite(c)) {
            continue;
        }
        if (c == '~') {
            if (text_.Get() != '>') {
                Decline();
            }
            break;
        }
        // Stands for four zero bytes between groups only; within a group it fails the range test
        // below.
        if (c == 'z' && count == 0) {
            for (int k = 0; k < 4; ++k) {
                Append(out, 0);
            }
            continue;
        }
        if (c < '!' || c > 'u') {
            Decline();
        }
        group[count++] = static_cast<uint32_t>(c - '!');
        if (count == 5) {
            flush(5);
            count = 0;
        }
    }
    // A single leftover digit cannot make up a whole byte.
    if (count == 1) {
        Decline();
    }
    if (count > 1) {
        flush(count);
    }
    return Object::String(std::move(out));
}

namespace {

// Bytes 128 to 159 begin binary tokens and object sequences, which the renderer reads as such
// wherever they stand outside strings and comments, ending a name before them.
bool IsBinaryToken(int c) {
    return c >= 128 && c <= 159;
}

} // namespace

// Stops in front of the white space or delimiter and may return nothing, so a slash followed by a
// blank is the empty name.
std::string Tokenizer::ReadRegular() {
    std::string text;
    for (int c = text_.Peek(); c >= 0 && !IsWhite(c) && !IsDelimiter(c); c = text_.Peek()) {
        if (text.size() >= kMaxName || IsBinaryToken(c)) {
            Decline(IsBinaryToken(c) ? "a binary token" : "a name too long");
        }
        text.push_back(static_cast<char>(text_.Get()));
    }
    return text;
}

Tokenizer::Token Tokenizer::Next() {
    Token token;
    while (true) {
        const int c = text_.Peek();
        if (c < 0) {
            // At the end of the input the token goes back as constructed; its kind is set only
            // once a byte has been read.
            tokenEnd_ = text_.Position();
            return token;
        }
        if (IsWhite(c)) {
            text_.Get();
            continue;
        }
        if (c == '%') {
            SkipComment();
            continue;
        }
        break;
    }
    const int c = text_.Get();
    token.kind = Kind::Object;
    switch (c) {
    case '{':
        token.kind = Kind::ProcBegin;
        tokenEnd_ = text_.Position();
        return token;
    case '}':
        token.kind = Kind::ProcEnd;
        tokenEnd_ = text_.Position();
        return token;
    case '[':
    case ']':
        // Brackets, like << and >>, are plain executable names, carried out by the operators of
        // those names.
        token.object = Object::Name(std::string(1, static_cast<char>(c)), true);
        tokenEnd_ = text_.Position();
        return token;
    case '(':
        token.object = ReadString();
        tokenEnd_ = text_.Position();
        return token;
    case ')':
        Decline();
    case '<':
        // Only peeked at, so that a first hex digit is still there for ReadHexString.
        if (text_.Peek() == '<') {
            text_.Get();
            token.object = Object::Name("<<", true);
        } else if (text_.Peek() == '~') {
            text_.Get();
            token.object = ReadAscii85String();
        } else {
            token.object = ReadHexString();
        }
        tokenEnd_ = text_.Position();
        return token;
    case '>':
        // The end of a hex string is consumed by its reader, so a > met here must be the first of
        // a pair.
        if (text_.Get() != '>') {
            Decline();
        }
        token.object = Object::Name(">>", true);
        tokenEnd_ = text_.Position();
        return token;
    case '/': {
        bool immediate = false;
        if (text_.Peek() == '/') {
            text_.Get();
            immediate = true;
        }
        // Never tried as a number: /12 is a name. After a double slash only the kind differs, and
        // the caller has to replace the name by its value.
        token.object = Object::Name(ReadRegular(), false);
        if (immediate) {
            token.kind = Kind::ImmediateName;
        }
        // Taken before the white byte is consumed, so the recorded end excludes it.
        tokenEnd_ = text_.Position();
        ConsumeOneWhite();
        return token;
    }
    default:
        if (IsBinaryToken(c)) {
            Decline("a binary token");
        }
        break;
    }
    std::string text(1, static_cast<char>(c));
    text += ReadRegular();
    // Numbers are tried first, and whatever does not parse in full, such as `12a` or `1.2.3`, is a
    // name.
    if (!ParseNumber(text, token.object)) {
        token.object = Object::Name(std::move(text), true);
    }
    tokenEnd_ = text_.Position();
    ConsumeOneWhite();
    return token;
}

} // namespace Pixmora::Kernel::Codecs::Siblings::Program
