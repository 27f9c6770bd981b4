/*
 * Checks how a codec's short name becomes the file name of its module, with or without a directory
 * in front. The name is checked and its letter case settled first, and a name that is not a plain
 * word gives no result. The directory comes from the application's setting, then from the
 * environment variable, then from the build tree. Both sources belong to the whole process, so the
 * tests change them only for a short stretch.
 */
#include "host/KernelCodecs.h"
#include "kernel/KernelSettings.h"
#include "tests/kernel/ScopedEnv.h"

#include <gtest/gtest.h>

namespace Pixmora::Kernel::Codecs {
namespace {

using Testing::ScopedEnv;

TEST(BuildCodecAssemblyName, BareNamesFromShortNames) {
    struct Case {
        const char* name;
        const char* file;
    } cases[] = {
        {"EPS", "Pixmora.Codecs.Eps.so"}, {"eps", "Pixmora.Codecs.Eps.so"},
        {"TIF", "Pixmora.Codecs.Tif.so"}, {"Wmf", "Pixmora.Codecs.Wmf.so"},
        {"PDF", "Pixmora.Codecs.Pdf.so"}, {"J2K", "Pixmora.Codecs.J2k.so"},
    };
    // The first letter becomes upper case and the rest lower, whatever came in, and digits stay:
    // J2K gives J2k. With no directory asked for, the last argument makes no difference.
    for (const Case& c : cases) {
        EXPECT_EQ(KernelCodecs::BuildCodecAssemblyName(c.name, false, false), c.file) << c.name;
        EXPECT_EQ(KernelCodecs::BuildCodecAssemblyName(c.name, false, true), c.file) << c.name;
    }
}

TEST(BuildCodecAssemblyName, RefusesNamesThatAreNotPlainWords) {
    // The name is pasted into a path, so a slash or dots would change which file is meant. Refusal
    // must not depend on whether a directory is asked for.
    for (const char* name : {"", "../x", "a/b", "/EPS", "E.S", "E S", "EPS\n", "\xC3\xA9"}) {
        EXPECT_EQ(KernelCodecs::BuildCodecAssemblyName(name, false, false), std::nullopt) << name;
        EXPECT_EQ(KernelCodecs::BuildCodecAssemblyName(name, true, false), std::nullopt) << name;
    }
    // The length is given because the literal would otherwise end at the NUL and leave "EP", which
    // is a plain word.
    const std::string withNul("EP\0S", 4);
    EXPECT_EQ(KernelCodecs::BuildCodecAssemblyName(withNul, true, false), std::nullopt);
}

TEST(BuildCodecAssemblyName, TheCodecDirectory) {
    {
        ScopedEnv env("PIXMORA_CODEC_PATH", "/opt/codecs");
        EXPECT_EQ(KernelCodecs::BuildCodecAssemblyName("EPS", true, false),
                  "/opt/codecs/Pixmora.Codecs.Eps.so");
    }
    {
        // A slash at the end of the directory is not doubled. The blocks keep the two settings of
        // the variable from overlapping.
        ScopedEnv env("PIXMORA_CODEC_PATH", "/opt/codecs/");
        EXPECT_EQ(KernelCodecs::BuildCodecAssemblyName("tif", true, false),
                  "/opt/codecs/Pixmora.Codecs.Tif.so");
    }
    // Where the search ends up when the environment names no directory: the codecs folder of the
    // build tree.
    const std::string built = std::string(PIXMORA_BINARY_DIR) + "/codecs/Pixmora.Codecs.Eps.so";
    for (const std::optional<std::string>& unset :
         {std::optional<std::string>{}, std::optional<std::string>{""}}) {
        ScopedEnv env("PIXMORA_CODEC_PATH", unset);
        EXPECT_EQ(KernelCodecs::BuildCodecAssemblyName("EPS", true, false), built);
    }
}

TEST(BuildCodecAssemblyName, TheApplicationsCodecDirectoryWinsOverTheEnvironment) {
    ScopedEnv env("PIXMORA_CODEC_PATH", "/opt/codecs");
    KernelSettings::SetCodecDirectory("/app/codecs");
    // Both names are built while the setting holds and checked after it is reset, so a failed
    // check cannot leave it behind for other tests. The bare name ignores the directory, and the
    // last check finds the environment's in charge again.
    const auto set = KernelCodecs::BuildCodecAssemblyName("EPS", true, false);
    const auto bare = KernelCodecs::BuildCodecAssemblyName("EPS", false, false);
    KernelSettings::SetCodecDirectory("");
    EXPECT_EQ(set, "/app/codecs/Pixmora.Codecs.Eps.so");
    EXPECT_EQ(bare, "Pixmora.Codecs.Eps.so");
    EXPECT_EQ(KernelCodecs::BuildCodecAssemblyName("EPS", true, false),
              "/opt/codecs/Pixmora.Codecs.Eps.so");
}

TEST(BuildCodecAssemblyName, CountsTheNamesBuilt) {
    // The counter runs on through the whole process, so only the difference is compared. It counts
    // calls, whether or not a name comes out.
    const unsigned long before = KernelCodecs::AssemblyNamesBuilt();
    KernelCodecs::BuildCodecAssemblyName("EPS", false, false);
    KernelCodecs::BuildCodecAssemblyName("", false, false);
    EXPECT_EQ(KernelCodecs::AssemblyNamesBuilt(), before + 2);
}

TEST(DomainConnector, CodecTypeName) {
    EXPECT_EQ(DomainConnector::GetCodecTypeName(), "Pixmora.Kernel.Codecs.Codec");
}

} // namespace
} // namespace Pixmora::Kernel::Codecs
