// The built module Pixmora.Codecs.Eps.so, loaded the way the kernel loads a codec.

#include "host/Codec.h"
#include "host/KernelCodecs.h"
#include "host/Records.h"
#include "host/Results.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace Pixmora::Kernel;
using namespace Pixmora::Kernel::Codecs;

// Loads the built module from the build directory, asks it for an object by type name and calls
// the codec through the kernel's own types. The other tests find the module by its short name and
// ask for type names it does not know.
const std::string MODULE_PATH = std::string(PIXMORA_BINARY_DIR) + "/codecs/Pixmora.Codecs.Eps.so";

TEST(EpsModule, CreatesTheCodecByItsTypeName) {
    auto object = ModuleLoader::CreateObject(MODULE_PATH, DomainConnector::GetCodecTypeName());
    ASSERT_NE(object, nullptr);
    // Both casts borrow from object, which must stay alive while either pointer is used.
    auto* codec = dynamic_cast<DefaultCodec*>(object.get());
    ASSERT_NE(codec, nullptr);
    auto* kernelCodec = dynamic_cast<Interfaces::IKernelCodec*>(object.get());
    ASSERT_NE(kernelCodec, nullptr);

    // Records made here are recognised by the module's code: the type information is the
    // kernel's, shared by both.
    KernelCodecsRedirects redirects;
    INFODISPATCH info(redirects);
    EXPECT_EQ(codec->fltSave(&info), RESULT_INVALID_PARAMETER);
    EXPECT_EQ(kernelCodec->fltLoad(&info), RESULT_INVALID_PARAMETER);
    FILEINFO fileInfo;
    // The module must recognise the LOADDISPATCH to get as far as this code. RESULT_FORMAT proves
    // that it did, since a record of unknown type would give RESULT_INVALID_PARAMETER.
    fileInfo.Format = 17;
    LOADDISPATCH load(redirects);
    load.pszFile = "in.eps";
    load.pFileInfo = &fileInfo;
    EXPECT_EQ(kernelCodec->fltLoad(&load), RESULT_FORMAT);
}

TEST(EpsModule, IsFoundByItsShortNameInTheCodecDirectory) {
    const auto path = KernelCodecs::BuildCodecAssemblyName("EPS", true, false);
    // Stops the test before the optional is dereferenced without a value.
    ASSERT_TRUE(path.has_value());
    auto object = ModuleLoader::CreateObject(*path, DomainConnector::GetCodecTypeName());
    EXPECT_NE(dynamic_cast<DefaultCodec*>(object.get()), nullptr);
}

TEST(EpsModule, AnswersNoObjectForOtherTypeNames) {
    // An unqualified name and a lower-case one are among these: the answer must be a null object,
    // not a nearest match.
    for (const char* name :
         {"", "Pixmora.Kernel.Codecs.Codec2", "Codec", "pixmora.kernel.codecs.codec"}) {
        EXPECT_EQ(ModuleLoader::CreateObject(MODULE_PATH, name), nullptr) << name;
    }
}

} // namespace
