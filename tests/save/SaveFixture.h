#pragma once

#include "FakeSaveConversion.h"

#include "codec/Codec.h"
#include "host/Bitmap.h"
#include "host/Records.h"
#include "tests/support/CountingRedirects.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace PixmoraTest {

using Pixmora::Tests::CountingMemoryFiles;

// The file every save of the save tests writes.
inline constexpr const char* SAVE_FILE_NAME = "out.eps";

// A save record over recording in-memory files and fake save delegates, with a source bitmap
// whose size the test chooses (the fake hands out a save bitmap of the same size).
class SaveFixture : public ::testing::Test {
protected:
    static constexpr const char* FILE_NAME = SAVE_FILE_NAME;

    SaveFixture() : files(&log), conversion(log), redirects(files.set), record(redirects) {
        record.pszFile = FILE_NAME;
        record.pBitmap = &source;
        record.nBits = 8;
        conversion.Install(record);
        SetSize(2, 2);
    }

    void SetSize(int32_t width, int32_t height) {
        source.Width = width;
        source.Height = height;
        source.BitsPerPixel = 8;
        conversion.saveWidth = width;
        conversion.saveHeight = height;
    }

    int32_t Save() { return codec.fltSave(&record); }
    std::string File() const { return files.Contents(FILE_NAME); }

    // The file cut at each CR LF; the text after the last CR LF (expected empty) is dropped and
    // reported through `tail`.
    static std::vector<std::string> Lines(const std::string& text, std::string* tail = nullptr) {
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            lines.push_back(text.substr(start, end - start));
        }
        if (tail != nullptr) {
            *tail = text.substr(start);
        }
        return lines;
    }

    std::vector<std::string> log;
    CountingMemoryFiles files;
    FakeSaveConversion conversion;
    Pixmora::Kernel::Codecs::KernelCodecsRedirects redirects;
    Pixmora::Kernel::BitmapHandle source;
    Pixmora::Kernel::Codecs::SAVEDISPATCH record;
    Pixmora::Kernel::Codecs::Codec codec;
};

// Lines of the prologue (19) and trailer (2) around the image data.
inline constexpr size_t PROLOGUE_LINES = 19;
inline constexpr size_t TRAILER_LINES = 2;

} // namespace PixmoraTest
