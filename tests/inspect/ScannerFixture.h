/*
 * Feeds EpsReadStatement from a text in memory, one statement per Next call. Open starts a new
 * text and clears the counts, while statement and alias keep their contents, so a test that
 * depends on a fresh buffer or alias sets it itself.
 */
#pragma once

#include "tests/support/CountingRedirects.h"

#include "host/Records.h"
#include "inspect/StatementScanner.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace PixmoraTest {

// Reads statements from a text held in memory, with the def alias the test chooses.
class ScannerFixture : public ::testing::Test {
protected:
    Pixmora::Tests::CountingMemoryFiles io;
    Pixmora::Kernel::Codecs::KernelCodecsRedirects redirects = io.set;
    Pixmora::Kernel::Codecs::INFODISPATCH dispatch{redirects};
    std::unique_ptr<Pixmora::Kernel::KernelStream> stream;
    char statement[Pixmora::Kernel::Codecs::EPS_STATEMENT_SIZE] = {};
    char alias[Pixmora::Kernel::Codecs::EPS_DEF_ALIAS_SIZE] = {};

    void Open(const std::string& text) {
        io.Put("file", text);
        stream = io.OpenOwned("file");
        io.counts().readCounts.clear();
        io.counts().seeks.clear();
    }
    void SetAlias(const std::string& name) {
        // A failed assertion leaves only this method, with the old alias in place. The copy takes
        // the terminator too: "bd" needs three bytes.
        ASSERT_LT(name.size(), sizeof alias);
        std::memcpy(alias, name.c_str(), name.size() + 1);
    }
    int32_t Next() {
        return Pixmora::Kernel::Codecs::EpsReadStatement(&dispatch, stream.get(), statement, alias);
    }
    int64_t Position() { return stream->Seek(0, Pixmora::Kernel::Codecs::SEEK_FROM_CURRENT); }
};

} // namespace PixmoraTest
