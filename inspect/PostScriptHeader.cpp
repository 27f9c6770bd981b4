#include "inspect/PostScriptHeader.h"

#include "host/FormatCodes.h"
#include "host/Redirects.h"
#include "host/Results.h"
#include "inspect/ByteWords.h"
#include "inspect/DefinitionTable.h"
#include "inspect/StatementInput.h"
#include "inspect/StatementScanner.h"

#include <algorithm>
#include <array>
#include <bit>
#include <bitset>
#include <charconv>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <string>

namespace Pixmora::Kernel::Codecs {

namespace {

// What a definition statement ends in and a stored definition leaves out: a separator and def.
constexpr size_t DEF_TAIL = 4;
// A cut definition shorter than this cannot hold "bind def" with two characters after it.
constexpr size_t ALIAS_SEARCH_MIN = 10;
// The most characters that examining the statements of one header may look at, each step (a
// word cut off or a definition expanded) counted at the statement's length then. Each statement
// may expand a long definition again, so a crafted header of a few kilobytes could otherwise
// keep the reader busy for minutes; a million ordinary drawing statements stay well below it,
// and a header that needs more is not described.
constexpr size_t EXAMINE_CHARACTER_LIMIT = size_t{1} << 27;

using Visited = std::bitset<DefinitionTable::CAPACITY>;

enum class Examined { Dropped, ImageCall, NotDescribed };

// Whether a statement as read goes on past its image call into rows of hexadecimal data: a
// word of at least four hexadecimal digits, one of them a decimal digit, after the last "image"
// or "colorimage". An image call inside a procedure with a literal name (currentfile
// /ASCIIHexDecode filter, as other writers lay it out) keeps the statement open until a "def"
// turns up, often among the digits; the stream then stands inside the data, and the rows read
// from there would be a wrong picture.
bool ReadsOnIntoData(const char* statement, size_t length) {
    // Both image words hold "image"; a statement without it has no image call to read past.
    // Looked for by its first letter, which most drawing statements do not hold at all.
    const char* end = statement + length;
    const char* at = statement;
    while ((at = static_cast<const char*>(std::memchr(at, 'i', static_cast<size_t>(end - at)))) !=
               nullptr &&
           (end - at < 5 || std::memcmp(at, "image", 5) != 0)) {
        ++at;
    }
    if (at == nullptr) {
        return false;
    }
    char word[EPS_WORD_SIZE] = {};
    bool afterImage = false;
    for (int32_t position = 1; EpsGetWord(statement, word, position) == 1; ++position) {
        if (std::strcmp(word, "image") == 0 || std::strcmp(word, "colorimage") == 0) {
            afterImage = true;
            continue;
        }
        const size_t length = std::strlen(word);
        bool hex = afterImage && length >= 4;
        bool decimal = false;
        for (size_t i = 0; hex && i < length; ++i) {
            const char c = word[i];
            decimal = decimal || (c >= '0' && c <= '9');
            hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        }
        if (hex && decimal) {
            return true;
        }
    }
    return false;
}

void CopyStatement(char* statement, const char* text) {
    const size_t length = strnlen(text, EPS_STATEMENT_SIZE - 1);
    std::memmove(statement, text, length);
    statement[length] = '\0';
}

class HeaderReader {
public:
    HeaderReader(INFODISPATCH* dispatch, char* statement)
        : dispatch_(dispatch), statement_(statement),
          input_(*dispatch->pRedirects, dispatch->fd, 0) {
        UpdateWordStops();
    }

    // The header's statements are read ahead of the stream; once they are done the stream is
    // put just after the last one, where the raster loader takes the rows from.
    int32_t Run() {
        dispatch_->pRedirects->Seek(dispatch_->fd, 0, SEEK_FROM_START);
        const int32_t result = ReadStatements();
        input_.Settle();
        return result;
    }

private:
    int32_t ReadStatements() {
        // The "%!PS" line.
        size_t length = 0;
        EpsScanStatement(input_, statement_, Alias(), length);
        for (;;) {
            if (EpsScanStatement(input_, statement_, Alias(), length) != 1) {
                // The header ended without an image call: whatever numbers the last text
                // holds, there is no image to describe.
                return RESULT_NOT_RECOGNISED;
            }
            if (statement_[0] == '%') {
                continue; // comments and document structuring lines
            }
            if (statement_[0] == '/' && length >= DEF_TAIL &&
                std::memcmp(statement_ + length - 3, "def", 3) == 0) {
                if (!StoreDefinition(length)) {
                    return RESULT_NO_MEMORY;
                }
                continue;
            }
            switch (Examine(length)) {
            case Examined::Dropped:
                continue;
            case Examined::NotDescribed:
                return RESULT_NOT_RECOGNISED;
            case Examined::ImageCall:
                return ReadOperands();
            }
        }
    }

    std::string_view Alias() const { return std::string_view(alias_, aliasLength_); }

    bool StoreDefinition(size_t length) {
        if (definitions_.Full()) {
            return true; // later definitions are not stored
        }
        // Without its slash and without " def".
        const size_t cut = length - DEF_TAIL;
        if (!definitions_.Add(statement_ + 1, cut > 1 ? cut - 1 : 0)) {
            return false;
        }
        UpdateWordStops();
        if (cut < ALIAS_SEARCH_MIN) {
            return true;
        }
        // "/bd {bind def} bind def" makes bd a def alias: the text must be followed by at
        // least two more characters of the cut definition.
        for (size_t i = 1; i + 9 < cut; ++i) {
            if (std::memcmp(statement_ + i, "bind def", 8) == 0 ||
                std::memcmp(statement_ + i, "load def", 8) == 0) {
                return MakeAlias();
            }
        }
        return true;
    }

    // The last stored definition becomes its name followed by " def", and the name, when it
    // fits, the def alias that the scanner ends definitions at.
    bool MakeAlias() {
        const DefinitionTable::Definition& last = definitions_.At(definitions_.Size() - 1);
        char name[EPS_WORD_SIZE] = {};
        EpsGetWord(last.text.c_str(), name, 1);
        try {
            if (!definitions_.ReplaceLast(std::string(name) + " def")) {
                return false;
            }
        } catch (const std::bad_alloc&) {
            return false;
        }
        const size_t nameLength = std::strlen(name);
        if (nameLength < EPS_DEF_ALIAS_SIZE) {
            std::memcpy(alias_, name, nameLength + 1);
            aliasLength_ = nameLength;
        }
        return true;
    }

    // Follows the statement's last word through the definitions until it is an image call or
    // nothing is left. Each definition is expanded at most once per statement: meeting one
    // again would repeat the same steps for ever.
    Examined Examine(size_t length) {
        // Most statements draw: none of their words can stop the walk, which drops them.
        PlainWalk walk = WalkPlainWords(length);
        if (walk.dropped) {
            return Drop(walk);
        }
        Visited expanded;
        const bool dataRead = ReadsOnIntoData(statement_, length);
        for (;;) {
            if (walk.dropped) {
                return Drop(walk);
            }
            examined_ += walk.cost;
            if (walk.length != length) {
                length = walk.length;
                statement_[length] = '\0';
            }
            examined_ += length + 1;
            if (examined_ > EXAMINE_CHARACTER_LIMIT) {
                return Examined::NotDescribed;
            }
            // The last word as EpsGetWord(-1) would copy it, copied into the word buffer only
            // where that buffer is read later; an empty text leaves the buffer as it was.
            const size_t start = length > 0 ? EpsLastWordStart(statement_, length) : 0;
            const std::string_view word =
                length > 0 ? std::string_view(statement_ + start,
                                              std::min(length - start, EPS_WORD_SIZE - 1))
                           : std::string_view(word_);
            auto keepWord = [this, &word, length] {
                if (length > 0) {
                    std::memcpy(word_, word.data(), word.size());
                    word_[word.size()] = '\0';
                }
            };
            const bool image = word == "image";
            const bool colorimage = word == "colorimage";
            if ((image || colorimage) && (dataRead || ReadsItsDataElsewhere(statement_))) {
                return Examined::NotDescribed;
            }
            if (image) {
                keepWord();
                samplesPerPixel_ = 1;
                return Examined::ImageCall;
            }
            if (colorimage) {
                keepWord();
                // "... 3 colorimage": the component count is the digit 12 places from the end.
                if (length < 12) {
                    return Examined::NotDescribed;
                }
                samplesPerPixel_ = static_cast<int8_t>(statement_[length - 12]) - 48;
                return Examined::ImageCall;
            }
            const int32_t found = definitions_.Find(word);
            if (found >= 0) {
                keepWord();
                if (expanded.test(static_cast<size_t>(found))) {
                    return Examined::NotDescribed;
                }
                expanded.set(static_cast<size_t>(found));
                CopyStatement(statement_,
                              DefinitionTable::Body(definitions_.At(static_cast<size_t>(found))));
                if (EpsGetWord(statement_, word_, 3) == -1 &&
                    EpsGetWord(statement_, word_, 2) == 1) {
                    CopyStatement(statement_, word_);
                }
                if (std::strcmp(word_, "image") == 0) {
                    operandBase_ = 1;
                }
                length = std::strlen(statement_);
                walk = WalkPlainWords(length);
                continue;
            }
            if (start == 0) {
                keepWord();
                return Examined::Dropped; // one word, undefined
            }
            length = start - 1;
            statement_[length] = '\0';
            walk = WalkPlainWords(length);
        }
    }

    // Where the walk of Examine stands after the words at the end of statement_[0, length) that
    // cannot stop it, each cut off as the walk cuts it: `cost` the characters its steps count,
    // `length` what is left, ending in a word that may stop the walk (an image word, a defined
    // name, an empty word) unless `dropped`: then every word went and `length` ends the first.
    // Walked back without a branch per word, since a drawing statement's words are short and
    // of every length: only a word that may stop the walk is looked at on its own.
    struct PlainWalk {
        size_t length;
        size_t cost = 0;
        bool dropped = false;
    };

    PlainWalk WalkPlainWords(size_t length) const {
        const auto* text = reinterpret_cast<const uint8_t*>(statement_);
        // An empty text takes the word buffer's word; a blank at the end makes an empty word.
        if (length == 0 || (length >= 2 && text[length - 1] == ' ')) {
            return PlainWalk{length};
        }
        // A blank at i ends the walk's word [i + 1, end): the word stops the walk when a
        // stopping word may begin with its first byte, a blank for an empty word among them.
        size_t blanks = 0;
        size_t end = length;
        size_t i = length - 1;
        if constexpr (std::endian::native == std::endian::little) {
            // Eight bytes at a time, i - 7 to i, while none of their blanks begins a stopping
            // word (the loop below finds which does).
            for (; i >= 8; i -= 8) {
                const size_t base = i - 7;
                uint64_t word = 0;
                std::memcpy(&word, text + base, sizeof word);
                const uint64_t flags = BytesEqual(word, ' ') >> 7;
                // The stopping flags of the bytes after them, written out: a loop here is not
                // unrolled at every optimisation level and costs a branch per byte.
                const uint8_t* after = text + base + 1;
                const uint64_t next =
                    uint64_t{wordStops_[after[0]]} | uint64_t{wordStops_[after[1]]} << 8 |
                    uint64_t{wordStops_[after[2]]} << 16 | uint64_t{wordStops_[after[3]]} << 24 |
                    uint64_t{wordStops_[after[4]]} << 32 | uint64_t{wordStops_[after[5]]} << 40 |
                    uint64_t{wordStops_[after[6]]} << 48 | uint64_t{wordStops_[after[7]]} << 56;
                if ((flags & next) != 0) {
                    break;
                }
                const ByteFlagSums sums = SumByteFlags(flags);
                blanks += sums.count * (base + 1) + sums.indexSum;
                if (flags != 0) {
                    end = base + static_cast<size_t>(std::countr_zero(flags)) / 8;
                }
            }
        }
        for (; i >= 1; --i) {
            const size_t blank = text[i] == ' ' ? 1 : 0;
            if ((blank & wordStops_[text[i + 1]]) != 0) {
                break;
            }
            // In masks rather than conditions, which the compiler would make a branch per word.
            const size_t mask = 0 - blank;
            blanks += (i + 1) & mask;
            end = (i & mask) | (end & ~mask);
        }
        const size_t steps = length + 1 + blanks; // at the whole length and at each blank passed
        if (i >= 1 || wordStops_[text[0]] != 0) {
            // The step at the last blank passed, the length left, is the walk's own.
            return PlainWalk{end, steps - (end + 1)};
        }
        return PlainWalk{end, steps, true};
    }

    // The end of the walk that dropped every word: the first word kept in the word buffer.
    Examined Drop(const PlainWalk& walk) {
        examined_ += walk.cost;
        if (examined_ > EXAMINE_CHARACTER_LIMIT) {
            return Examined::NotDescribed;
        }
        const size_t kept = std::min(walk.length, EPS_WORD_SIZE - 1);
        std::memcpy(word_, statement_, kept);
        word_[kept] = '\0';
        statement_[walk.length] = '\0';
        return Examined::Dropped;
    }

    // The bytes a word may begin with that could stop the walk, kept with the definitions.
    void UpdateWordStops() {
        for (size_t c = 0; c < wordStops_.size(); ++c) {
            const bool stops = c == 'i' || c == 'c' || c == ' ' ||
                               definitions_.MayBeginAName(static_cast<uint8_t>(c));
            wordStops_[c] = stops ? 1 : 0;
        }
    }

    // Where an image call's text takes its data from, as far as its words and the definitions
    // they name (each looked at once) tell.
    struct DataSource {
        bool decodeFilter = false;  // a decode filter other than ASCIIHexDecode
        bool currentFile = false;   // currentfile
        bool literalString = false; // a string written in the program, (...) or <...>
    };

    // Data through a decode filter is no hexadecimal samples, and data from a string in the
    // program is not what follows the statement: either way the file is left to a codec that
    // runs the program.
    bool ReadsItsDataElsewhere(const char* text) {
        DataSource source;
        Visited looked;
        ScanDataSource(text, looked, source);
        return source.decodeFilter || (source.literalString && !source.currentFile);
    }

    // A decode filter is a word followed by "filter", or a decode filter's name.
    void ScanDataSource(const char* text, Visited& looked, DataSource& source) {
        char word[EPS_WORD_SIZE] = {};
        char previous[EPS_WORD_SIZE] = {};
        for (int32_t position = 1; EpsGetWord(text, word, position) == 1; ++position) {
            const size_t length = std::strlen(word);
            if (word[0] == '/' && length > 7 && std::strcmp(word + length - 6, "Decode") == 0 &&
                std::strcmp(word, "/ASCIIHexDecode") != 0) {
                source.decodeFilter = true;
            }
            if (std::strcmp(word, "filter") == 0 && std::strcmp(previous, "/ASCIIHexDecode") != 0) {
                source.decodeFilter = true;
            }
            source.currentFile = source.currentFile || std::strcmp(word, "currentfile") == 0;
            source.literalString =
                source.literalString || word[0] == '(' || (word[0] == '<' && word[1] != '<');
            const int32_t found = definitions_.Find(word[0] == '/' ? word + 1 : word);
            if (found >= 0 && !looked.test(static_cast<size_t>(found))) {
                looked.set(static_cast<size_t>(found));
                ScanDataSource(DefinitionTable::Body(definitions_.At(static_cast<size_t>(found))),
                               looked, source);
            }
            std::memcpy(previous, word, length + 1);
        }
    }

    // Whether the image matrix, word `position` of the statement on (or a name defined as an
    // array), is known to place the rows otherwise than the codec's own files do: the first
    // row at the top, left to right ([a 0 0 d tx ty] with a not below 0 and d not above 0). A
    // matrix whose six elements cannot all be read as numbers, names of numbers or "neg" is not
    // known to be anything.
    bool PlacesRowsOtherwise(int32_t position) {
        char word[EPS_WORD_SIZE] = {};
        if (EpsGetWord(statement_, word, position) != 1) {
            return false;
        }
        const char* text = statement_;
        if (word[0] != '[') {
            const int32_t found = definitions_.Find(word);
            if (found < 0) {
                return false;
            }
            text = DefinitionTable::Body(definitions_.At(static_cast<size_t>(found)));
            position = 1;
        }
        constexpr size_t ELEMENTS = 6;
        double elements[ELEMENTS] = {};
        size_t count = 0;
        bool closed = false;
        for (int32_t taken = 0; !closed && taken < 16; ++taken, ++position) {
            if (EpsGetWord(text, word, position) != 1) {
                return false;
            }
            std::string_view token(word);
            closed = token.find(']') != std::string_view::npos;
            while (!token.empty() && (token.front() == '[' || token.front() == ']')) {
                token.remove_prefix(1);
            }
            while (!token.empty() && (token.back() == '[' || token.back() == ']')) {
                token.remove_suffix(1);
            }
            if (token.empty()) {
                continue;
            }
            if (token == "neg") {
                if (count == 0) {
                    return false;
                }
                elements[count - 1] = -elements[count - 1];
                continue;
            }
            const std::optional<double> value = NumberOf(token);
            if (!value || count == ELEMENTS) {
                return false;
            }
            elements[count++] = *value;
        }
        if (!closed || count != ELEMENTS) {
            return false;
        }
        // A zero scale (a picture without rows or columns) has nothing to place.
        return elements[1] != 0 || elements[2] != 0 || elements[0] < 0 || elements[3] > 0;
    }

    // A number written in the program, or a name whose definitions lead to one.
    std::optional<double> NumberOf(std::string_view token) {
        Visited looked;
        char word[EPS_WORD_SIZE] = {};
        for (;;) {
            double value = 0;
            const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(),
                                                      value, std::chars_format::general);
            if (error == std::errc() && end == token.data() + token.size()) {
                return value;
            }
            const int32_t found = definitions_.Find(token);
            if (found < 0 || looked.test(static_cast<size_t>(found))) {
                return std::nullopt;
            }
            looked.set(static_cast<size_t>(found));
            if (EpsGetWord(definitions_.At(static_cast<size_t>(found)).text.c_str(), word, 2) !=
                1) {
                return std::nullopt;
            }
            token = word;
        }
    }

    // The value of word `position` of the statement: a positive number, or a name whose
    // definitions lead to one, or (for 0) the word at `zeroFallback`. Nothing when the chain
    // ends elsewhere or comes back to a word it has already met.
    std::optional<int32_t> Resolve(int32_t position, std::optional<int32_t> zeroFallback) {
        EpsGetWord(statement_, word_, position); // a missing word keeps the one before
        int32_t value = EpsParseNumber(word_);
        Visited looked;
        bool fallbackTaken = false;
        while (value <= 0) {
            if (value == 0 && zeroFallback.has_value()) {
                if (fallbackTaken) {
                    return std::nullopt;
                }
                fallbackTaken = true;
                EpsGetWord(statement_, word_, *zeroFallback);
            } else {
                const int32_t found = definitions_.Find(word_);
                if (found < 0 || looked.test(static_cast<size_t>(found))) {
                    return std::nullopt;
                }
                looked.set(static_cast<size_t>(found));
                EpsGetWord(definitions_.At(static_cast<size_t>(found)).text.c_str(), word_, 2);
            }
            value = EpsParseNumber(word_);
        }
        return value;
    }

    int32_t ReadOperands() {
        if (std::strncmp(statement_, "gsave", 5) == 0) {
            ++operandBase_;
        }
        // The rows are delivered as they come: a picture stored bottom-up, mirrored or turned
        // would come out wrong.
        if (PlacesRowsOtherwise(operandBase_ + 4)) {
            return RESULT_NOT_RECOGNISED;
        }
        FILEINFO& info = *dispatch_->pInfo;
        // The zero fallbacks are the first and sixth elements of the image matrix.
        const std::optional<int32_t> width = Resolve(operandBase_ + 1, operandBase_ + 4);
        if (!width) {
            return RESULT_NOT_RECOGNISED;
        }
        info.Width = *width;
        const std::optional<int32_t> height = Resolve(operandBase_ + 2, operandBase_ + 9);
        if (!height) {
            return RESULT_NOT_RECOGNISED;
        }
        info.Height = *height;
        const std::optional<int32_t> bits = Resolve(operandBase_ + 3, std::nullopt);
        if (!bits) {
            return RESULT_NOT_RECOGNISED;
        }
        info.BitsPerPixel = *bits == 8 ? samplesPerPixel_ * 8 : *bits;
        info.Format = EPS_FORMAT_RASTER;
        // Rows rounded up to 4 bytes, without overflow: a picture larger than the field can say
        // (or of a depth read as a negative number) says the most it can.
        const uint64_t depth = static_cast<uint32_t>(info.BitsPerPixel);
        const uint64_t rowBytes =
            ((depth * static_cast<uint32_t>(info.Width) + 31u) >> 3) & ~uint64_t{3};
        uint64_t sizeMem = 0;
        constexpr auto most = static_cast<uint64_t>(std::numeric_limits<int32_t>::max());
        if (__builtin_mul_overflow(rowBytes, static_cast<uint32_t>(info.Height), &sizeMem) ||
            sizeMem > most) {
            sizeMem = most;
        }
        info.SizeMem = static_cast<int32_t>(sizeMem);
        info.Compression = "None";
        return RESULT_SUCCESS;
    }

    INFODISPATCH* dispatch_;
    char* statement_;
    StatementInput input_;
    char alias_[EPS_DEF_ALIAS_SIZE] = {};
    size_t aliasLength_ = 0;
    char word_[EPS_WORD_SIZE] = {};
    DefinitionTable definitions_;
    std::array<uint8_t, 256> wordStops_{}; // 1 for a byte a stopping word may begin with
    int32_t samplesPerPixel_ = 0;
    int32_t operandBase_ = 0;
    size_t examined_ = 0; // characters, over the whole header
};

} // namespace

int32_t EpsDescribePostScript(INFODISPATCH* pDispatch, char* pszStatement) {
    return HeaderReader(pDispatch, pszStatement).Run();
}

} // namespace Pixmora::Kernel::Codecs
