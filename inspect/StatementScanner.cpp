#include "inspect/StatementScanner.h"

#include "inspect/ByteWords.h"
#include "inspect/StatementInput.h"

#include "host/Redirects.h"
#include "host/Results.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Pixmora::Kernel::Codecs {

namespace {

// One byte adds at most three characters (a separator, a slash and itself) and a terminating
// zero follows, so a statement may grow while it is shorter than this.
constexpr int32_t STATEMENT_LIMIT = static_cast<int32_t>(EPS_STATEMENT_SIZE) - 3;

constexpr bool IsLetter(uint8_t c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}
bool IsDigit(uint8_t c) {
    return c >= '0' && c <= '9';
}

// How a run of bytes read ahead takes each byte: a slash, a brace, CR and LF end the run (they
// open or close names or end lines); blank and tab make a separator due (the statement is never
// empty inside a run); letters, NUL and every other byte are stored. A NUL is stored like any
// byte, but the statement's text, as its readers see it, ends there.
enum RunClass : uint8_t { RUN_END, RUN_BLANK, RUN_NUL, RUN_LETTER, RUN_OTHER };

constexpr std::array<RunClass, 256> RUN_CLASSES = [] {
    std::array<RunClass, 256> table{};
    for (int c = 0; c < 256; ++c) {
        table[c] = IsLetter(static_cast<uint8_t>(c)) ? RUN_LETTER : RUN_OTHER;
    }
    for (const uint8_t c : {'/', '{', '}', '\r', '\n'}) {
        table[c] = RUN_END;
    }
    table[' '] = RUN_BLANK;
    table['\t'] = RUN_BLANK;
    table[0] = RUN_NUL;
    return table;
}();

// What a run of bytes changes of the statement.
struct RunState {
    int32_t stored;
    int32_t separators;
    int32_t firstNul;
    bool pendingSeparator;
    bool letterSeen;
    bool full = false; // a byte was taken at the length limit: the statement is too long
};

// What a byte is to a plain run: one the run keeps as it stands (a letter or another stored
// byte), a space, or a byte that ends the run (RUN_END) or needs the byte loop (tab, NUL).
enum PlainClass : uint8_t { PLAIN_KEPT = 0, PLAIN_LETTER = 1, PLAIN_SPACE = 2, PLAIN_STOP = 4 };

constexpr std::array<uint8_t, 256> PLAIN_CLASSES = [] {
    std::array<uint8_t, 256> table{};
    for (int c = 0; c < 256; ++c) {
        switch (RUN_CLASSES[c]) {
        case RUN_LETTER:
            table[c] = PLAIN_LETTER;
            break;
        case RUN_OTHER:
            table[c] = PLAIN_KEPT;
            break;
        default:
            table[c] = PLAIN_STOP;
        }
    }
    table[' '] = PLAIN_SPACE;
    return table;
}();

// The number of bits set among the low sixteen of `flags`.
constexpr int32_t CountFlags(unsigned flags) {
    flags -= (flags >> 1) & 0x5555u;
    flags = (flags & 0x3333u) + ((flags >> 2) & 0x3333u);
    flags = (flags + (flags >> 4)) & 0x0f0fu;
    return static_cast<int32_t>(((flags * 0x0101u) >> 8) & 0x1fu);
}

// How many of the plain run's bytes from `length` on eight-byte words take, with the spaces and
// letters among them; stops at the first byte of its own kind (or another control byte, which
// the byte loop sorts out) or a second space, taking the bytes of its word before it.
template <bool COUNT_SPACES>
size_t TakePlainWords(const uint8_t* ahead, size_t most, int32_t& spaces, bool& spaceLast,
                      bool& letter) {
    size_t length = 0;
    if constexpr (std::endian::native != std::endian::little) {
        return length;
    }
#if defined(__SSE2__)
    // Sixteen bytes at a time where the machine compares them at once, one flag bit per byte;
    // the eight-byte words below take what is left.
    while (length + 16 <= most) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(ahead + length));
        const __m128i control =
            _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x1f)), bytes); // below 0x20
        const __m128i names = _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('/')),
                                           _mm_or_si128(_mm_cmpeq_epi8(bytes, _mm_set1_epi8('{')),
                                                        _mm_cmpeq_epi8(bytes, _mm_set1_epi8('}'))));
        const auto stops = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(control, names)));
        auto space =
            static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, _mm_set1_epi8(' '))));
        const unsigned events = stops | (space & ((space << 1) | (spaceLast ? 1u : 0u)));
        const unsigned taken = events != 0 ? static_cast<unsigned>(std::countr_zero(events)) : 16;
        const unsigned kept = (1u << taken) - 1; // taken is at most 16
        space &= kept;
        if (!letter) {
            const __m128i folded = _mm_or_si128(bytes, _mm_set1_epi8(0x20)); // A-Z as a-z
            const __m128i letters = _mm_and_si128(_mm_cmpgt_epi8(folded, _mm_set1_epi8('a' - 1)),
                                                  _mm_cmplt_epi8(folded, _mm_set1_epi8('z' + 1)));
            letter = (static_cast<unsigned>(_mm_movemask_epi8(letters)) & kept) != 0;
        }
        if constexpr (COUNT_SPACES) {
            spaces += CountFlags(space);
        }
        if (taken > 0) {
            spaceLast = ((space >> (taken - 1)) & 1u) != 0;
        }
        length += taken;
        if (taken < 16) {
            return length;
        }
    }
#endif
    while (length + 8 <= most) {
        uint64_t word = 0;
        std::memcpy(&word, ahead + length, sizeof word);
        const uint64_t stops = BytesBelow(word, 0x20) | BytesEqual(word, '/') |
                               BytesEqual(word, '{') | BytesEqual(word, '}');
        uint64_t space = BytesEqual(word, ' ');
        const uint64_t events = stops | (space & ((space << 8) | (spaceLast ? 0x80u : 0u)));
        // The bytes taken: all eight, or those before the first event.
        const unsigned taken =
            events != 0 ? static_cast<unsigned>(std::countr_zero(events)) / 8 : 8;
        if (taken < 8) {
            const uint64_t kept = taken == 0 ? 0 : ~uint64_t{0} >> (64 - 8 * taken);
            word &= kept;
            space &= kept;
        }
        if (!letter) {
            const uint64_t folded = word | (0x20u * EACH_BYTE); // A-Z as a-z, NUL as a blank
            letter = (BytesBelow(folded, 'z' + 1) & ~BytesBelow(folded, 'a')) != 0;
        }
        if constexpr (COUNT_SPACES) {
            spaces += static_cast<int32_t>(((space >> 7) * EACH_BYTE) >> 56); // the flags' sum
        }
        if (taken > 0) {
            spaceLast = ((space >> (8 * taken - 1)) & 1u) != 0;
        }
        length += taken;
        if (taken < 8) {
            break;
        }
    }
    return length;
}

// The common run, taken whole: no separator due at its start, single spaces between its words,
// no tab and no NUL, and room for all of it. Its bytes are then the statement's as they stand,
// but for a space at its end, which only makes a separator due. Returns how many bytes it took,
// or 0 where the run is not of that kind (the byte loop takes it then).
// Without COUNT_SPACES the run's separators are not counted (state.separators stays as it
// was): a statement that its line end finishes never reads them.
template <bool COUNT_SPACES>
size_t TakePlainRun(const uint8_t* ahead, size_t count, char* statement, RunState& state) {
    // A statement may stand past the limit already (a separator, a slash and a byte stored at
    // once): the byte loop ends it.
    if (state.pendingSeparator || state.stored >= STATEMENT_LIMIT) {
        return 0;
    }
    const size_t room = static_cast<size_t>(STATEMENT_LIMIT - state.stored);
    const size_t most = std::min(count, room);
    int32_t spaces = 0;
    bool spaceLast = false;
    bool letter = state.letterSeen;
    size_t length = TakePlainWords<COUNT_SPACES>(ahead, most, spaces, spaceLast, letter);
    unsigned seen = letter ? PLAIN_LETTER : 0;
    // What stops the run at the next byte: a byte of its own kind, or a second space.
    unsigned stops = PLAIN_STOP | (spaceLast ? PLAIN_SPACE : 0);
    for (; length < most; ++length) {
        const unsigned kind = PLAIN_CLASSES[ahead[length]];
        if ((kind & stops) != 0) {
            break;
        }
        seen |= kind;
        spaces += static_cast<int32_t>(kind >> 1);
        stops = PLAIN_STOP | (kind & PLAIN_SPACE);
    }
    // The run must end here: at a byte that ends it, or at the end of what was read ahead.
    const bool ended = length == count || (length < most && RUN_CLASSES[ahead[length]] == RUN_END);
    if (length == 0 || !ended) {
        return 0;
    }
    size_t kept = length;
    if ((stops & PLAIN_SPACE) != 0) {
        --kept;
        --spaces;
        state.pendingSeparator = true;
    }
    std::memcpy(statement + state.stored, ahead, kept);
    state.stored += static_cast<int32_t>(kept);
    statement[state.stored] = '\0';
    if constexpr (COUNT_SPACES) {
        state.separators += spaces;
    }
    state.letterSeen = state.letterSeen || (seen & PLAIN_LETTER) != 0;
    return length;
}

// Takes the run of bytes at the start of ahead[0 .. count) into the statement, as the byte loop
// would with no name open, and returns how many it took. Works on copies of the state, which
// the stores through `statement` cannot alias.
size_t TakeRun(const uint8_t* ahead, size_t count, char* statement, RunState& state) {
    if (const size_t taken = TakePlainRun<true>(ahead, count, statement, state); taken > 0) {
        return taken;
    }
    int32_t stored = state.stored;
    int32_t separators = state.separators;
    int32_t firstNul = state.firstNul;
    bool pendingSeparator = state.pendingSeparator;
    bool letterSeen = state.letterSeen;
    size_t taken = 0;
    while (taken < count) {
        const uint8_t next = ahead[taken];
        const RunClass runClass = RUN_CLASSES[next];
        if (runClass == RUN_END) {
            break;
        }
        if (stored >= STATEMENT_LIMIT) {
            ++taken;
            state.full = true;
            break;
        }
        if (runClass >= RUN_LETTER && !pendingSeparator) {
            // A word: stored as it stands, as far as it fits before the limit (the byte that
            // meets the limit is the next step's).
            const auto room = static_cast<size_t>(STATEMENT_LIMIT - stored);
            const size_t most = std::min(count - taken, room);
            size_t length = 1;
            while (length < most && RUN_CLASSES[ahead[taken + length]] >= RUN_LETTER) {
                ++length;
            }
            std::memcpy(statement + stored, ahead + taken, length);
            for (size_t i = 0; !letterSeen && i < length; ++i) {
                letterSeen = RUN_CLASSES[ahead[taken + i]] == RUN_LETTER;
            }
            stored += static_cast<int32_t>(length);
            taken += length;
            continue;
        }
        ++taken;
        if (runClass == RUN_BLANK) {
            pendingSeparator = true;
            continue;
        }
        letterSeen = letterSeen || runClass == RUN_LETTER;
        if (pendingSeparator) {
            statement[stored++] = ' ';
            ++separators;
            pendingSeparator = false;
        }
        if (runClass == RUN_NUL && firstNul < 0) {
            firstNul = stored;
        }
        statement[stored++] = static_cast<char>(next);
    }
    statement[stored] = '\0';
    state = RunState{stored, separators, firstNul, pendingSeparator, letterSeen, state.full};
    return taken;
}

// The statement that most of a page is made of, a line of plain words, taken at once where the
// input holds it read ahead whole: true when it was, as the byte loop of EpsScanStatement would
// take it (its first byte stored, the run after it, then CR LF or LF ending a line with a
// letter). false leaves the input as it stands and, at most, the start of what the byte loop
// stores, stored.
bool TakePlainLine(StatementInput& input, char* statement, size_t& length) {
    size_t count = 0;
    const uint8_t* ahead = input.Ahead(count);
    if (count < 2 || (PLAIN_CLASSES[ahead[0]] & (PLAIN_STOP | PLAIN_SPACE)) != 0) {
        return false;
    }
    statement[0] = static_cast<char>(ahead[0]);
    statement[1] = '\0';
    RunState run{1, 0, -1, false, RUN_CLASSES[ahead[0]] == RUN_LETTER};
    size_t end = 1 + TakePlainRun<false>(ahead + 1, count - 1, statement, run);
    if (end == 1 && RUN_CLASSES[ahead[1]] != RUN_END) {
        return false; // not a plain run
    }
    if (!run.letterSeen || run.stored >= STATEMENT_LIMIT || end == count) {
        return false;
    }
    if (ahead[end] == '\r' && end + 1 < count && ahead[end + 1] == '\n') {
        ++end;
    } else if (ahead[end] != '\n') {
        return false;
    }
    input.Skip(end + 1);
    length = static_cast<size_t>(run.stored);
    return true;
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
    // An alias without a terminator inside its buffer is no alias.
    const char* alias = pszDefAlias != nullptr ? pszDefAlias : "";
    size_t aliasLength = strnlen(alias, EPS_DEF_ALIAS_SIZE);
    if (aliasLength == EPS_DEF_ALIAS_SIZE) {
        aliasLength = 0;
    }
    StatementInput input(*pDispatch->pRedirects, fd);
    size_t length = 0;
    return EpsScanStatement(input, pszStatement, std::string_view(alias, aliasLength), length);
}

int32_t EpsScanStatement(StatementInput& input, char* pszStatement, std::string_view defAlias,
                         size_t& length) {
    if (TakePlainLine(input, pszStatement, length)) {
        return 1;
    }
    const char* alias = defAlias.data();
    const size_t aliasLength = defAlias.size();
    auto readByte = [&input](uint8_t& c) { return input.Next(c); };

    int32_t stored = 0;
    int32_t openNames = 0;
    int32_t braceDepth = 0;
    int32_t separators = 0;
    int32_t lastSlash = -1;
    bool pendingSeparator = false;
    bool afterSlash = false;
    bool letterSeen = false;
    int32_t firstNul = -1; // where the stored text's first NUL stands
    auto finish = [&] {
        pszStatement[stored] = '\0';
        length = static_cast<size_t>(firstNul >= 0 ? firstNul : stored);
        return 1;
    };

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
                return finish();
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
            if (c == 0 && firstNul < 0) {
                firstNul = stored;
            }
            pszStatement[stored++] = static_cast<char>(c);
            pszStatement[stored] = '\0';
            afterSlash = false;

            // With no name open, only a slash, a brace or a line end can end or change the
            // statement: the run of other bytes read ahead is taken here as the steps above
            // would take it, one byte at a time.
            if (openNames == 0) {
                size_t count = 0;
                const uint8_t* ahead = input.Ahead(count);
                RunState run{stored, separators, firstNul, pendingSeparator, letterSeen};
                const size_t taken = TakeRun(ahead, count, pszStatement, run);
                stored = run.stored;
                separators = run.separators;
                firstNul = run.firstNul;
                pendingSeparator = run.pendingSeparator;
                letterSeen = run.letterSeen;
                input.Skip(taken);
                if (run.full) {
                    return -1;
                }
            }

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
            input.GiveBack();
            if (ahead >= 32) {
                return finish();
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
        if (length > 0) {
            CopyWord(pszSource, EpsLastWordStart(pszSource, length), length, pszWord);
        }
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
