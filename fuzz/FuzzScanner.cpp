// The statement scanner and the word and number routines on any bytes.
//
// Input: byte 0 gives the def alias's length (0 to 9), the next bytes the alias, the rest is
// the stream. Every statement the scanner returns is then cut into words, and every word read
// as a number and compared with a plain model of the number rule; and the same stream read
// ahead, as the header reader reads it, must give the same statements at the same positions.

#include "fuzz/FuzzSupport.h"
#include "host/Records.h"
#include "inspect/StatementInput.h"
#include "inspect/StatementScanner.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;

namespace {

// The number rule: digits accumulate modulo 2^32, square brackets are skipped, anything else
// makes the word no number.
int32_t ModelNumber(const char* text) {
    uint32_t value = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p >= '0' && *p <= '9') {
            value = value * 10u + static_cast<uint32_t>(*p - '0');
        } else if (*p != '[' && *p != ']') {
            return -1;
        }
    }
    return static_cast<int32_t>(value);
}

// Exact-size heap buffers, so that AddressSanitizer sees a byte written past any of them.
struct Buffers {
    std::unique_ptr<char[]> statement{new char[EPS_STATEMENT_SIZE]()};
    std::unique_ptr<char[]> word{new char[EPS_WORD_SIZE]()};
    std::unique_ptr<char[]> alias{new char[EPS_DEF_ALIAS_SIZE]()};
};

void CheckWord(const char* statement, char* word, int32_t index) {
    char before[EPS_WORD_SIZE];
    std::memcpy(before, word, EPS_WORD_SIZE);
    const int32_t result = EpsGetWord(statement, word, index);
    PIXMORA_FUZZ_CHECK(result == 1 || result == -1);
    if (result == -1) {
        PIXMORA_FUZZ_CHECK(std::memcmp(before, word, EPS_WORD_SIZE) == 0); // left untouched
        return;
    }
    PIXMORA_FUZZ_CHECK(std::memchr(word, '\0', EPS_WORD_SIZE) != nullptr);
    PIXMORA_FUZZ_CHECK(EpsParseNumber(word) == ModelNumber(word));
}

void CheckWords(const char* statement, char* word, int32_t extraIndex) {
    const size_t length = std::strlen(statement);
    // Every word that can exist, plus the last and two that need not.
    const auto words = static_cast<int32_t>(std::count(statement, statement + length, ' ') + 1);
    for (int32_t i = 1; i <= words + 1; ++i) {
        CheckWord(statement, word, i);
    }
    CheckWord(statement, word, -1);
    CheckWord(statement, word, extraIndex);
    PIXMORA_FUZZ_CHECK(EpsParseNumber(statement) == ModelNumber(statement));
}

} // namespace

int Pixmora::Fuzz::RunInput(const uint8_t* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    Buffers buffers;
    const size_t aliasLength = std::min<size_t>(data[0] % EPS_DEF_ALIAS_SIZE, size - 1);
    std::memcpy(buffers.alias.get(), data + 1, aliasLength);
    const size_t start = 1 + aliasLength;
    const auto extraIndex = static_cast<int32_t>(static_cast<int8_t>(data[0]));

    MemoryFileSystem files;
    files.Put("input", std::vector<uint8_t>(data + start, data + size));
    Pixmora::Fuzz::CheckedRedirects redirects(files);
    KernelStream* stream = redirects.set.Open("input", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
    PIXMORA_FUZZ_CHECK(stream != nullptr);
    INFODISPATCH record(redirects.set);
    record.fd = stream;
    KernelStream* aheadStream =
        redirects.set.Open("input", OPEN_MODE_OPEN, ACCESS_READ, SHARE_READ);
    PIXMORA_FUZZ_CHECK(aheadStream != nullptr);
    StatementInput ahead(redirects.set, aheadStream, 0);
    std::unique_ptr<char[]> aheadStatement(new char[EPS_STATEMENT_SIZE]());
    // As EpsReadStatement takes it: up to its first NUL.
    const std::string_view aliasText(buffers.alias.get(),
                                     strnlen(buffers.alias.get(), aliasLength));

    // Each call moves the stream on by at least one byte until the stream has ended, and a
    // call at the end fails without moving it.
    const auto streamSize = static_cast<int64_t>(size - start);
    int64_t position = 0;
    for (int64_t calls = 0;; ++calls) {
        PIXMORA_FUZZ_CHECK(calls <= streamSize + 1);
        const int32_t result =
            EpsReadStatement(&record, stream, buffers.statement.get(), buffers.alias.get());
        PIXMORA_FUZZ_CHECK(result == 1 || result == -1);
        PIXMORA_FUZZ_CHECK(std::memchr(buffers.statement.get(), '\0', EPS_STATEMENT_SIZE) !=
                           nullptr);
        const int64_t now = redirects.set.Seek(stream, 0, SEEK_FROM_CURRENT);
        PIXMORA_FUZZ_CHECK(now >= position && now <= streamSize);
        size_t aheadLength = 0;
        PIXMORA_FUZZ_CHECK(EpsScanStatement(ahead, aheadStatement.get(), aliasText, aheadLength) ==
                           result);
        PIXMORA_FUZZ_CHECK(
            std::memcmp(aheadStatement.get(), buffers.statement.get(), EPS_STATEMENT_SIZE) == 0);
        PIXMORA_FUZZ_CHECK(result != 1 || aheadLength == std::strlen(buffers.statement.get()));
        ahead.Settle();
        PIXMORA_FUZZ_CHECK(redirects.set.Seek(aheadStream, 0, SEEK_FROM_CURRENT) == now);
        if (result == 1) {
            // A NUL byte is stored like any other, so the text may end before the statement.
            PIXMORA_FUZZ_CHECK(now > position);
            CheckWords(buffers.statement.get(), buffers.word.get(), extraIndex);
        } else if (now == position) {
            PIXMORA_FUZZ_CHECK(now == streamSize);
            break;
        }
        position = now;
    }
    redirects.set.Close(stream);
    redirects.set.Close(aheadStream);
    PIXMORA_FUZZ_CHECK(redirects.OpenStreams() == 0 && redirects.HoldsOwnOperations());
    return 0;
}
