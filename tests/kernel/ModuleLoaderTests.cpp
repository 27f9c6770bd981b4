/*
 * Loads codec modules from shared libraries and creates objects from them by type name. A path
 * that yields no usable module must throw ModuleLoadError, while a good module that does not know
 * the type returns null. The real modules come from directories that the build passes in as
 * macros.
 */
#include "host/Codec.h"
#include "host/KernelCodecs.h"
#include "tests/kernel/TempDir.h"

#include <gtest/gtest.h>

namespace Pixmora::Kernel {
namespace {

const std::string kCodecDir = KERNEL_TEST_CODEC_DIR;
const std::string kModuleDir = KERNEL_TEST_MODULE_DIR;
const std::string kCodecType = "Pixmora.Kernel.Codecs.Codec";

TEST(ModuleLoader, RefusesWhatIsNotALoadableModule) {
    Testing::TempDir dir;
    ASSERT_TRUE(dir.Ok());
    const std::string text = dir.File("Pixmora.Codecs.Text.so");
    // An existing, readable file that is no shared library, so the refusal must come from loading
    // it and not from a missing path.
    Testing::WriteAll(text, {'n', 'o', 't', ' ', 'E', 'L', 'F', '\n'});
    struct Case {
        const char* what;
        std::string path;
    } cases[] = {
        {"missing file", dir.File("Pixmora.Codecs.Missing.so")},
        {"a text file", text},
        {"no entry points", kModuleDir + "/NoEntryPoints.so"},
        {"another ABI version", kCodecDir + "/Pixmora.Codecs.Pdf.so"},
        {"a bare name nobody has", "Pixmora.Codecs.Nowhere.so"},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(ModuleLoader::CreateObject(c.path, kCodecType), ModuleLoadError) << c.what;
        // A failure is not remembered as a success.
        EXPECT_THROW(ModuleLoader::CreateObject(c.path, kCodecType), ModuleLoadError) << c.what;
    }
}

TEST(ModuleLoader, CreatesObjectsByTypeName) {
    const std::string path = kCodecDir + "/Pixmora.Codecs.Tif.so";
    auto object = ModuleLoader::CreateObject(path, kCodecType);
    ASSERT_NE(object, nullptr);
    // Checks the actual class behind the returned pointer, not just that something was created.
    EXPECT_NE(dynamic_cast<Codecs::DefaultCodec*>(object.get()), nullptr);
    // A second request for the same module and type must give a separate object, not the first one
    // again.
    auto second = ModuleLoader::CreateObject(path, kCodecType);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second.get(), object.get());
    EXPECT_EQ(ModuleLoader::CreateObject(path, "Some.Other.Type"), nullptr);
}

} // namespace
} // namespace Pixmora::Kernel
