/*
 * Runs EpsGetInfo on a text kept in memory and leaves behind what a test inspects: the description
 * record, the stream and the counts of its reads and seeks. Describe opens the text anew on each
 * call. Position and Rest then show how far the description read, so they need a Describe first.
 */
#pragma once

#include "tests/support/CountingRedirects.h"

#include "host/FileInfo.h"
#include "host/Records.h"
#include "inspect/EpsGetInfo.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace PixmoraTest {

// Describes a file held in memory. FILEINFO starts with marker values, so that a test sees
// which fields the description wrote.
class InfoFixture : public ::testing::Test {
public:
    static constexpr int32_t MARK = -77;

protected:
    Pixmora::Tests::CountingMemoryFiles io;
    Pixmora::Kernel::Codecs::KernelCodecsRedirects redirects = io.set;
    Pixmora::Kernel::FILEINFO info;
    std::unique_ptr<Pixmora::Kernel::KernelStream> stream;
    std::string file;

    void SetUp() override { ResetInfo(); }

    void ResetInfo() {
        info.Format = MARK;
        info.Width = MARK;
        info.Height = MARK;
        info.BitsPerPixel = MARK;
        info.SizeMem = MARK;
        info.TotalPages = MARK;
        info.Compression = "marker";
    }

    // Does not reset info: a second call in one test still sees the fields the first one wrote,
    // unless ResetInfo runs between them. The counts are cleared after opening, so they start with
    // EpsGetInfo itself.
    int32_t Describe(const std::string& text, Pixmora::Kernel::LOADFILEOPTION* options = nullptr) {
        file = text;
        io.Put("file", text);
        stream = io.OpenOwned("file");
        io.counts().readCounts.clear();
        io.counts().seeks.clear();
        Pixmora::Kernel::Codecs::INFODISPATCH dispatch(redirects);
        dispatch.fd = stream.get();
        dispatch.pInfo = &info;
        dispatch.pLoadFileOption = options;
        return Pixmora::Kernel::Codecs::EpsGetInfo(&dispatch);
    }

    int64_t Position() { return stream->Seek(0, Pixmora::Kernel::Codecs::SEEK_FROM_CURRENT); }
    // The file from where the stream stands.
    std::string Rest() { return file.substr(static_cast<size_t>(Position())); }
};

} // namespace PixmoraTest
