// The built sibling modules: each exports the two entry points, creates its codec by the one type
// name every module answers, and nothing for any other name.

#include "SiblingTestSupport.h"

#include "host/KernelCodecs.h"

#include <gtest/gtest.h>

namespace Pixmora::Kernel::Testing {
namespace {

class SiblingModuleTest : public ::testing::TestWithParam<const char*> {};

TEST_P(SiblingModuleTest, CreatesACodecByTheCodecTypeName) {
    const std::string path =
        std::string(PIXMORA_BINARY_DIR) + "/codecs/Pixmora.Codecs." + GetParam() + ".so";
    const std::unique_ptr<KernelObject> object =
        ModuleLoader::CreateObject(path, Codecs::DomainConnector::GetCodecTypeName());
    ASSERT_NE(object, nullptr);
    auto* codec = dynamic_cast<Codecs::Interfaces::IKernelCodec*>(object.get());
    ASSERT_NE(codec, nullptr);
    // A record of the wrong type is no record.
    MemoryFileSystem files;
    KernelCodecsRedirects redirects = MemoryRedirects(files);
    Codecs::DUMMYDISPATCH dummy(redirects);
    EXPECT_EQ(codec->fltInfo(&dummy), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(codec->fltLoad(&dummy), RESULT_INVALID_PARAMETER);

    EXPECT_EQ(ModuleLoader::CreateObject(path, "Pixmora.Kernel.Codecs.Other"), nullptr);
}

INSTANTIATE_TEST_SUITE_P(Modules, SiblingModuleTest, ::testing::Values("Tif", "Wmf", "Pdf"));

} // namespace
} // namespace Pixmora::Kernel::Testing
