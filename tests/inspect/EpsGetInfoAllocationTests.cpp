#include "FailingAllocation.h"
#include "InfoFixture.h"

#include "host/Results.h"
#include "inspect/DefinitionTable.h"
#include "inspect/StatementScanner.h"
#include "support/DosEpsHeader.h"
#include "tests/support/DosEps.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;
using PixmoraTest::AllocationFailed;
using PixmoraTest::FailAllocation;
using PixmoraTest::InfoFixture;

const std::string PS = "%!PS-Adobe-3.0 EPSF-3.0\r\n";
// A definition whose stored copy ("name" and a 35-character body) needs a heap string of its own.
const std::string LONG_DEFINITION = "/name " + std::string(35, 'v') + " def\r\n";
constexpr size_t LONG_DEFINITION_COPY = 4 + 1 + 35 + 1; // with its terminating zero

// Every failure gives -1 with FILEINFO untouched; the leak checker of the sanitizer build sees
// whether everything allocated before it was released.
TEST_F(InfoFixture, AnswersNoMemoryWhenAnAllocationFails) {
    struct Case {
        const char* name;
        std::string file;
        size_t size;
        int nth;
    };
    // A header with a PostScript section at 30 of no stated length.
    EPSDOSHEADER header;
    header.uMagic = EPS_DOS_MAGIC;
    header.uPsOffset = EPS_DOS_HEADER_SIZE;
    const std::vector<uint8_t> head = Pixmora::Tests::DosEpsHeaderBytes(header);
    const std::string dos = std::string(head.begin(), head.end()) + PS + "1 1 8 [] image\r\n";
    const Case cases[] = {
        {"the working buffer", PS + "1 1 8 [] image\r\n", EPS_STATEMENT_SIZE, 1},
        {"the probe buffer of a DOS file", dos, EPS_STATEMENT_SIZE, 2},
        {"the definition table", PS + "/w 1 def\r\nw w 8 [] image\r\n",
         DefinitionTable::CAPACITY * sizeof(DefinitionTable::Definition), 1},
        {"the copy of a definition", PS + "/w 1 def\r\n" + LONG_DEFINITION + "w w 8 [] image\r\n",
         LONG_DEFINITION_COPY, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ResetInfo();
        io.Put("file", c.file);
        stream = io.OpenOwned("file");
        INFODISPATCH dispatch(redirects);
        dispatch.fd = stream.get();
        dispatch.pInfo = &info;
        FailAllocation(c.size, c.nth);
        EXPECT_EQ(EpsGetInfo(&dispatch), RESULT_NO_MEMORY);
        EXPECT_TRUE(AllocationFailed());
        EXPECT_EQ(info.Width, MARK);
        EXPECT_EQ(info.Format, MARK);
    }
    // And without a failure the same files are described.
    ResetInfo();
    EXPECT_EQ(Describe(PS + "/w 1 def\r\n" + LONG_DEFINITION + "w w 8 [] image\r\n"),
              RESULT_SUCCESS);
}

} // namespace
