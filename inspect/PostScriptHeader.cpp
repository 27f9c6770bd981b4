#include "inspect/PostScriptHeader.h"

#include "host/FormatCodes.h"
#include "host/Redirects.h"
#include "host/Results.h"
#include "inspect/DefinitionTable.h"
#include "inspect/StatementScanner.h"

#include <bitset>
#include <cstring>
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

// The index of the blank before the last word of `text` (never index 0, as EpsGetWord), or 0
// when the text is a single word.
size_t LastSeparator(const char* text) {
    const size_t length = std::strlen(text);
    for (size_t i = length > 0 ? length - 1 : 0; i >= 1; --i) {
        if (text[i] == ' ') {
            return i;
        }
    }
    return 0;
}

// Whether a statement as read goes on past its image call into rows of hexadecimal data: a
// word of at least four hexadecimal digits, one of them a decimal digit, after the last "image"
// or "colorimage". An image call inside a procedure with a literal name (currentfile
// /ASCIIHexDecode filter, as other writers lay it out) keeps the statement open until a "def"
// turns up, often among the digits; the stream then stands inside the data, and the rows read
// from there would be a wrong picture.
bool ReadsOnIntoData(const char* statement) {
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
        : dispatch_(dispatch), statement_(statement) {}

    int32_t Run() {
        KernelCodecsRedirects& redirects = *dispatch_->pRedirects;
        redirects.Seek(dispatch_->fd, 0, SEEK_FROM_START);
        // The "%!PS" line.
        EpsReadStatement(dispatch_, dispatch_->fd, statement_, alias_);
        for (;;) {
            if (EpsReadStatement(dispatch_, dispatch_->fd, statement_, alias_) != 1) {
                // The header ended without an image call: whatever numbers the last text
                // holds, there is no image to describe.
                return RESULT_NOT_RECOGNISED;
            }
            if (statement_[0] == '%') {
                continue; // comments and document structuring lines
            }
            const size_t length = std::strlen(statement_);
            if (statement_[0] == '/' && length >= DEF_TAIL &&
                std::memcmp(statement_ + length - 3, "def", 3) == 0) {
                if (!StoreDefinition(length)) {
                    return RESULT_NO_MEMORY;
                }
                continue;
            }
            switch (Examine()) {
            case Examined::Dropped:
                continue;
            case Examined::NotDescribed:
                return RESULT_NOT_RECOGNISED;
            case Examined::ImageCall:
                return ReadOperands();
            }
        }
    }

private:
    bool StoreDefinition(size_t length) {
        if (definitions_.Full()) {
            return true; // later definitions are not stored
        }
        // Without its slash and without " def".
        const size_t cut = length - DEF_TAIL;
        if (!definitions_.Add(statement_ + 1, cut > 1 ? cut - 1 : 0)) {
            return false;
        }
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
        }
        return true;
    }

    // Follows the statement's last word through the definitions until it is an image call or
    // nothing is left. Each definition is expanded at most once per statement: meeting one
    // again would repeat the same steps for ever.
    Examined Examine() {
        Visited expanded;
        const bool dataRead = ReadsOnIntoData(statement_);
        for (;;) {
            examined_ += std::strlen(statement_) + 1;
            if (examined_ > EXAMINE_CHARACTER_LIMIT) {
                return Examined::NotDescribed;
            }
            EpsGetWord(statement_, word_, -1);
            const bool image = std::strcmp(word_, "image") == 0;
            if (image || std::strcmp(word_, "colorimage") == 0) {
                Visited looked;
                if (dataRead || NamesADecodeFilter(statement_, looked)) {
                    return Examined::NotDescribed;
                }
            }
            if (image) {
                samplesPerPixel_ = 1;
                return Examined::ImageCall;
            }
            if (std::strcmp(word_, "colorimage") == 0) {
                // "... 3 colorimage": the component count is the digit 12 places from the end.
                const size_t length = std::strlen(statement_);
                if (length < 12) {
                    return Examined::NotDescribed;
                }
                samplesPerPixel_ = static_cast<int8_t>(statement_[length - 12]) - 48;
                return Examined::ImageCall;
            }
            const int32_t found = definitions_.Find(word_);
            if (found >= 0) {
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
                continue;
            }
            const size_t separator = LastSeparator(statement_);
            if (separator == 0) {
                return Examined::Dropped;
            }
            statement_[separator] = '\0';
        }
    }

    // Whether an image call's text reads its data through a decode filter other than
    // ASCIIHexDecode: a word followed by "filter", or a decode filter's name, in the text or in
    // the definitions its words name (each looked at once). Such data is not hexadecimal
    // samples: the file is left to a codec that decodes the filters.
    bool NamesADecodeFilter(const char* text, Visited& looked) {
        char word[EPS_WORD_SIZE] = {};
        char previous[EPS_WORD_SIZE] = {};
        for (int32_t position = 1; EpsGetWord(text, word, position) == 1; ++position) {
            const size_t length = std::strlen(word);
            if (word[0] == '/' && length > 7 && std::strcmp(word + length - 6, "Decode") == 0 &&
                std::strcmp(word, "/ASCIIHexDecode") != 0) {
                return true;
            }
            if (std::strcmp(word, "filter") == 0 && std::strcmp(previous, "/ASCIIHexDecode") != 0) {
                return true;
            }
            const int32_t found = definitions_.Find(word[0] == '/' ? word + 1 : word);
            if (found >= 0 && !looked.test(static_cast<size_t>(found))) {
                looked.set(static_cast<size_t>(found));
                if (NamesADecodeFilter(
                        DefinitionTable::Body(definitions_.At(static_cast<size_t>(found))),
                        looked)) {
                    return true;
                }
            }
            std::memcpy(previous, word, length + 1);
        }
        return false;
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
        // colorimage with four components is CMYK; the loader keeps its samples as they are.
        info.ColorSpace = samplesPerPixel_ == 4   ? COLOR_SPACE_CMYK
                          : samplesPerPixel_ == 3 ? COLOR_SPACE_RGB
                                                  : COLOR_SPACE_GRAY;
        info.Format = EPS_FORMAT_RASTER;
        // Rows rounded up to 4 bytes, in 32-bit arithmetic.
        const uint32_t rowBytes =
            ((static_cast<uint32_t>(info.BitsPerPixel) * static_cast<uint32_t>(info.Width) + 31u) >>
             3) &
            ~3u;
        info.SizeMem = static_cast<int32_t>(rowBytes * static_cast<uint32_t>(info.Height));
        info.Compression = "None";
        return RESULT_SUCCESS;
    }

    INFODISPATCH* dispatch_;
    char* statement_;
    char alias_[EPS_DEF_ALIAS_SIZE] = {};
    char word_[EPS_WORD_SIZE] = {};
    DefinitionTable definitions_;
    int32_t samplesPerPixel_ = 0;
    int32_t operandBase_ = 0;
    size_t examined_ = 0; // characters, over the whole header
};

} // namespace

int32_t EpsDescribePostScript(INFODISPATCH* pDispatch, char* pszStatement) {
    return HeaderReader(pDispatch, pszStatement).Run();
}

} // namespace Pixmora::Kernel::Codecs
