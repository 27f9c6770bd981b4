// DOS EPS files held in memory, through the kernel's convenience API with a memory redirect set:
// previews decode from the bytes, and the PostScript section, which the EPS codec copies to a
// temporary file and the "PDF" sibling opens by name through the same set, renders as from a path.

#include "SiblingTestSupport.h"

#include "kernel/Api.h"

#include <gtest/gtest.h>

namespace Pixmora::Kernel::Testing {
namespace {

TEST(ChainMemoryTest, DosEpsFilesLoadFromMemoryAsFromTheirFiles) {
    const struct {
        const char* file;
        uint32_t flags;
    } cases[] = {
        {"picture-tiffg4.eps", 0},
        {"picture-tiffg4.eps", LOAD_OPTION_USE_PREVIEW},
        {"picture-wmf.eps", LOAD_OPTION_USE_PREVIEW},
        {"picture.eps", 0},
    };
    for (const auto& c : cases) {
        if (c.flags == 0 && !HaveTool("gs")) {
            continue;
        }
        FileOptions options;
        options.Flags = c.flags;
        MemoryFileSystem files;
        files.Put("held", ReadBytes(Fixture(c.file)));
        KernelCodecsRedirects memory = MemoryRedirects(files);
        BitmapHandle fromMemory;
        BitmapHandle fromFile;
        FILEINFO info;
        std::string used;
        ASSERT_EQ(Pxm_LoadFile(memory, "held", fromMemory, info, options, &used), RESULT_SUCCESS)
            << c.file << " flags " << c.flags;
        ASSERT_EQ(Pxm_LoadFile(Fixture(c.file), fromFile, info, options), RESULT_SUCCESS);
        ASSERT_EQ(fromMemory.Width, fromFile.Width);
        ASSERT_EQ(fromMemory.Height, fromFile.Height);
        ASSERT_EQ(fromMemory.BitsPerPixel, fromFile.BitsPerPixel);
        int mismatches = 0;
        for (int32_t y = 0; y < fromFile.Height; ++y) {
            for (int32_t x = 0; x < fromFile.Width; ++x) {
                mismatches += Pixel(fromMemory, x, y) != Pixel(fromFile, x, y) ? 1 : 0;
            }
        }
        EXPECT_EQ(mismatches, 0) << c.file << " flags " << c.flags;
    }
}

} // namespace
} // namespace Pixmora::Kernel::Testing
