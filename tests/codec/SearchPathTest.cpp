// Run with LD_LIBRARY_PATH naming the recording variant (tests/codec/CMakeLists.txt; the system
// loader reads it only when the process starts), and PIXMORA_CODEC_PATH naming a directory
// without modules: the first attempt fails, the bare module name of the second is found.

#include "codec/Codec.h"
#include "delegate/FilterTable.h"
#include "host/KernelCodecs.h"
#include "host/Results.h"
#include "kernel/Streams.h"
#include "tests/codec/DelegationFixture.h"

#include <gtest/gtest.h>

namespace Pixmora::Kernel::Codecs {
namespace {

TEST(SearchPathTest, SecondAttemptFindsTheSiblingAndLaterCallsReuseIt) {
    PIXMORA_REQUIRE_EMPTY_SIBLING_TABLE();
    Tests::UseFakeCodecs("empty");
    MemoryFileSystem files;
    files.Put("file.eps", std::vector<uint8_t>(40, 1));
    KernelCodecsRedirects set = MemoryRedirects(files);
    LOADDISPATCH load(set);
    load.pszFile = "file.eps";

    const unsigned long names = KernelCodecs::AssemblyNamesBuilt();
    EXPECT_EQ(Codec::LoadEmbedded(&load, EPS_FILTER_TIF), RESULT_SUCCESS);
    EXPECT_EQ(KernelCodecs::AssemblyNamesBuilt(), names + 2);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(Codec::LoadEmbedded(&load, EPS_FILTER_TIF), RESULT_SUCCESS);
        EXPECT_EQ(Codec::DynamicLoadFilter(nullptr, EPS_FILTER_TIF), 1);
    }
    EXPECT_EQ(KernelCodecs::AssemblyNamesBuilt(), names + 2);
    Tests::SiblingState* tif = Tests::RecordingSibling("TIF");
    ASSERT_NE(tif, nullptr);
    EXPECT_EQ(tif->constructions.load(), 1);
    EXPECT_EQ(tif->Calls().size(), 4u);
}

} // namespace
} // namespace Pixmora::Kernel::Codecs
