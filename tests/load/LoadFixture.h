#pragma once

#include "tests/support/CountingRedirects.h"

#include "host/Bitmap.h"
#include "host/FileInfo.h"
#include "host/FormatCodes.h"
#include "host/Records.h"
#include "load/EpsLoadRaster.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace PixmoraTest {

// Loads a raster EPS held in memory into `bitmap`, recording each row the loader delivers.
class LoadFixture : public ::testing::Test {
protected:
    struct Row {
        std::vector<uint8_t> bytes; // as many as a row of the description holds
        uint32_t flags;
        int32_t index;
        int32_t lines;
    };

    Pixmora::Tests::CountingMemoryFiles io;
    Pixmora::Kernel::Codecs::KernelCodecsRedirects redirects = io.set;
    Pixmora::Kernel::Codecs::LOADDISPATCH load{redirects};
    Pixmora::Kernel::FILEINFO info;
    Pixmora::Kernel::BitmapHandle bitmap;
    std::vector<Row> rows;
    int32_t stopAtRow = -1; // the row whose callback answers stopWith
    int32_t stopWith = 0;
    int userData = 0;
    bool wrongRecords = false; // a call with another info record or user data than the load's

    void SetUp() override {
        info.Format = Pixmora::Kernel::Codecs::EPS_FORMAT_RASTER;
        load.pszFile = "file.eps";
        load.pFileInfo = &info;
        load.pBitmap = &bitmap;
        load.pUserData = &userData;
        load.uNominalBufSize = 4096;
        load.pfnCallback = [this](Pixmora::Kernel::FILEINFO* rowInfo,
                                  Pixmora::Kernel::BitmapHandle* rowBitmap, uint8_t* buffer,
                                  uint32_t flags, int32_t index, int32_t lines, void* user) {
            wrongRecords =
                wrongRecords || rowInfo != &info || rowBitmap != &bitmap || user != &userData;
            const size_t length = RowBytes();
            rows.push_back({std::vector<uint8_t>(buffer, buffer + length), flags, index, lines});
            return index == stopAtRow ? stopWith : 1;
        };
    }

    // The bytes of one row as the description gives it.
    size_t RowBytes() const {
        const int64_t bits = static_cast<int64_t>(std::max(info.Width, 0)) * info.BitsPerPixel;
        return static_cast<size_t>(std::max<int64_t>(bits + 7, 0) / 8);
    }

    int32_t Load(const std::string& text) {
        io.Put("file.eps", text);
        return Pixmora::Kernel::Codecs::EpsLoadRaster(&load, &info);
    }

    // Every stream the loader opened is closed, once.
    bool Closed() const { return io.counts().close == io.counts().streamsOpened; }
};

} // namespace PixmoraTest
