// libjpeg's fatal errors come back from the compressor as answers, not as an exit of the process,
// and leave nothing that stops the next picture.

#include "save/JpegWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace PixmoraTest {
namespace {

void Collect(void* context, const unsigned char* bytes, size_t count) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    out->insert(out->end(), bytes, bytes + count);
}

TEST(JpegWriter, LibjpegsFatalErrorIsAFailedCall) {
    // A row before the start, and grey with two components: libjpeg stops at both.
    for (const bool rowFirst : {true, false}) {
        auto writer = std::make_unique<PixmoraJpegWriter>();
        std::vector<unsigned char> out;
        writer->put = Collect;
        writer->context = &out;
        ASSERT_EQ(PixmoraJpegWriterCreate(writer.get()), 1);
        const unsigned char row[8] = {};
        if (rowFirst) {
            EXPECT_EQ(PixmoraJpegWriterRow(writer.get(), row), 0);
        } else {
            EXPECT_EQ(PixmoraJpegWriterStart(writer.get(), 4, 1, 2, 90), 0);
        }
        PixmoraJpegWriterDestroy(writer.get());
    }
    auto writer = std::make_unique<PixmoraJpegWriter>();
    std::vector<unsigned char> out;
    writer->put = Collect;
    writer->context = &out;
    ASSERT_EQ(PixmoraJpegWriterCreate(writer.get()), 1);
    const unsigned char row[4] = {0, 80, 160, 240};
    ASSERT_EQ(PixmoraJpegWriterStart(writer.get(), 4, 1, 1, 90), 1);
    ASSERT_EQ(PixmoraJpegWriterRow(writer.get(), row), 1);
    ASSERT_EQ(PixmoraJpegWriterFinish(writer.get()), 1);
    PixmoraJpegWriterDestroy(writer.get());
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[0], 0xFF);
    EXPECT_EQ(out[1], 0xD8);
    EXPECT_EQ(out[out.size() - 2], 0xFF);
    EXPECT_EQ(out[out.size() - 1], 0xD9);
}

} // namespace
} // namespace PixmoraTest
