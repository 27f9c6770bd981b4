#include "inspect/StatementScanner.h"

#include "host/Redirects.h"
#include "host/Results.h"

#include <algorithm>
#include <cstring>

namespace Pixmora::Kernel::Codecs {

namespace {

// One byte adds at most three characters (a separator, a slash and itself) and a terminating
// zero follows, so a statement may grow while it is shorter than this.
constexpr int32_t STATEMENT_LIMIT = static_cast<int32_t>(EPS_STATEMENT_SIZE) - 3;

bool IsLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

bool EndsWith(const char* text, int32_t length, const char* tail, size_t tailLength) {
    return static_cast<size_t>(length) >= tailLength &&
           std::memcmp(text + length - tailLength, tail, tailLength) == 0;
}

// Copies [begin, end) of `source` into a word buffer, cut to what the buffer holds.
void CopyWord(const char* source, size_t begin, size_t end, char* word) {
    const size_t length = std::min(end - begin, EPS_WORD_SIZE - 1);
    std::memcpy(word, source + begin, length);
    word[length] = '\0';
}

} // namespace

int32_t EpsReadStatement(INFODISPATCH* pDispatch, KernelStream* fd, char* pszStatement,
                         const char* pszDefAlias) {
    if (pDispatch == nullptr || pDispatch->pRedirects == nullptr || fd == nullptr ||
        pszStatement == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    KernelCodecsRedirects& redirects = *pDispatch->pRedirects;
    // An alias without a terminator inside its buffer is no alias.
    const char* alias = pszDefAlias != nullptr ? pszDefAlias : "";
    size_t aliasLength = strnlen(alias, EPS_DEF_ALIAS_SIZE);
    if (aliasLength == EPS_DEF_ALIAS_SIZE) {
        aliasLength = 0;
    }

    // No read buffer: the stream must stand exactly after the statement when it is returned.
    auto readByte = [&](uint8_t& c) {
        uint8_t byte = 0;
        if (redirects.Read(fd, &byte, 1) != 1) {
            return false;
        }
        c = byte;
        return true;
    };

    int32_t stored = 0;
    int32_t openNames = 0;
    int32_t braceDepth = 0;
    int32_t separators = 0;
    int32_t lastSlash = -1;
    bool pendingSeparator = false;
    bool afterSlash = false;
    bool letterSeen = false;

    uint8_t c = 0;
    if (!readByte(c)) {
        return -1;
    }
    for (;;) {
        if (stored >= STATEMENT_LIMIT) {
            return -1;
        }
        if (IsLetter(c)) {
            letterSeen = true;
        }
        bool finished = false;
        if (c == '/') {
            // The slash is stored only in front of the next stored character.
            ++openNames;
            afterSlash = true;
            lastSlash = stored;
        } else if (c == '{') {
            ++braceDepth;
        } else if (c == '}') {
            --braceDepth;
        } else if ((c == ' ' || c == '\t') && stored > 0) {
            pendingSeparator = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r') {
                uint8_t next = 0;
                if (!readByte(next) || next != '\n') {
                    return -1;
                }
            }
            if (openNames > 0) {
                pendingSeparator = true; // the definition goes on over the next line
            } else if (stored > 0 && letterSeen) {
                pszStatement[stored] = '\0';
                return 1;
            }
            // A line without letters is glued to the next one.
        } else {
            if (pendingSeparator && stored > 0) {
                pszStatement[stored++] = ' ';
                ++separators;
                pendingSeparator = false;
            }
            if (afterSlash) {
                pszStatement[stored++] = '/';
                if (IsDigit(c)) {
                    --openNames; // a number, not a name
                }
            }
            pszStatement[stored++] = static_cast<char>(c);
            pszStatement[stored] = '\0';
            afterSlash = false;

            // Only the last three characters are looked at, not a whole word. Inside braces a
            // def closes only a name opened after the statement's first character.
            if ((braceDepth == 0 || lastSlash > 0) && openNames > 0 &&
                EndsWith(pszStatement, stored, "def", 3)) {
                --openNames;
                finished = openNames == 0;
            } else if (braceDepth == 0 && aliasLength > 0 && openNames > 0 &&
                       static_cast<size_t>(stored) > aliasLength &&
                       EndsWith(pszStatement, stored, alias, aliasLength)) {
                if (separators == 2) {
                    openNames = 0; // name, body, alias
                    finished = true;
                } else {
                    --openNames;
                    finished = openNames == 0;
                }
            }
        }

        if (finished) {
            // A control byte ahead (tab, CR, LF) still belongs to the statement; anything else
            // is given back.
            uint8_t ahead = 0;
            if (!readByte(ahead)) {
                return -1;
            }
            redirects.Seek(fd, -1, SEEK_FROM_CURRENT);
            if (ahead >= 32) {
                pszStatement[stored] = '\0';
                return 1;
            }
        }
        if (!readByte(c)) {
            return -1;
        }
    }
}

int32_t EpsGetWord(const char* pszSource, char* pszWord, int32_t nWord) {
    if (pszSource == nullptr || pszWord == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    const size_t length = std::strlen(pszSource);
    if (nWord == -1) {
        if (length == 0) {
            return 1;
        }
        // Index 0 is never a separator: a text that begins with a blank is its own last word.
        size_t start = 0;
        for (size_t i = length - 1; i >= 1; --i) {
            if (pszSource[i] == ' ') {
                start = i + 1;
                break;
            }
        }
        CopyWord(pszSource, start, length, pszWord);
        return 1;
    }
    if (nWord < 1 || length == 0) {
        return -1;
    }
    size_t start = 0;
    for (int32_t word = 1; word < nWord; ++word) {
        const void* blank = std::memchr(pszSource + start, ' ', length - start);
        if (blank == nullptr) {
            return -1;
        }
        start = static_cast<size_t>(static_cast<const char*>(blank) - pszSource) + 1;
    }
    if (start >= length) {
        return -1;
    }
    const void* blank = std::memchr(pszSource + start, ' ', length - start);
    const size_t end = blank != nullptr
                           ? static_cast<size_t>(static_cast<const char*>(blank) - pszSource)
                           : length;
    CopyWord(pszSource, start, end, pszWord);
    return 1;
}

int32_t EpsParseNumber(const char* pszText) {
    if (pszText == nullptr) {
        return RESULT_INVALID_PARAMETER;
    }
    uint32_t value = 0; // wraps modulo 2^32 by design
    for (const char* p = pszText; *p != '\0'; ++p) {
        const auto c = static_cast<uint8_t>(*p);
        if (IsDigit(c)) {
            value = value * 10u + static_cast<uint32_t>(c - '0');
        } else if (c != '[' && c != ']') {
            return -1;
        }
    }
    return static_cast<int32_t>(value);
}

} // namespace Pixmora::Kernel::Codecs
