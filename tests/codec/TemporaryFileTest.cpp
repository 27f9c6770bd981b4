/*
 * Checks where a temporary file is created, how it is named and protected, and when it disappears.
 * TMPDIR ties the tests together: the fixture points it at a scratch directory, the code under
 * test reads it, and the assertions look inside that directory. The variable belongs to the whole
 * process, so a test that changes it relies on the next SetUp to set it again.
 */
#include "support/TemporaryFile.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace Pixmora::Kernel::Codecs {
namespace {

class TemporaryFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.Path().empty());
        ::setenv("TMPDIR", scratch.Path().c_str(), 1);
    }
    Tests::TempDir scratch;
};

TEST_F(TemporaryFileTest, DirectoryIsTmpdirOrTmp) {
    EXPECT_EQ(TemporaryFile::Directory(), scratch.Path());
    ::setenv("TMPDIR", "", 1);
    EXPECT_EQ(TemporaryFile::Directory(), "/tmp");
    ::unsetenv("TMPDIR");
    EXPECT_EQ(TemporaryFile::Directory(), "/tmp");
}

TEST_F(TemporaryFileTest, NewFileIsEmptyPrivateAndUniquelyNamed) {
    TemporaryFile first("eps");
    TemporaryFile second("eps");
    ASSERT_TRUE(first.Created());
    ASSERT_TRUE(second.Created());
    EXPECT_NE(first.Path(), second.Path());
    // rfind from position 0 can match only at the start, so this is a prefix check. The size below
    // adds one byte for the slash, three for eps and six that make the name unique.
    EXPECT_EQ(first.Path().rfind(scratch.Path() + "/eps", 0), 0u) << first.Path();
    EXPECT_EQ(first.Path().size(), scratch.Path().size() + 1 + 3 + 6);
    struct stat st {};
    ASSERT_EQ(::stat(first.Path().c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
}

TEST_F(TemporaryFileTest, NameIsRemovedOnceOnEveryWayOut) {
    std::string path;
    {
        TemporaryFile file("eps");
        ASSERT_TRUE(file.Created());
        path = file.Path();
        EXPECT_TRUE(Tests::PathExists(path));
    }
    EXPECT_FALSE(Tests::PathExists(path));

    TemporaryFile file("eps");
    ASSERT_TRUE(file.Created());
    path = file.Path();
    file.Remove();
    EXPECT_FALSE(file.Created());
    EXPECT_TRUE(file.Path().empty());
    EXPECT_FALSE(Tests::PathExists(path));
    // Removing again must be harmless; the destructor still runs after this with nothing left to
    // remove.
    file.Remove();
}

TEST_F(TemporaryFileTest, TrailingSlashIsNotDoubled) {
    ::setenv("TMPDIR", (scratch.Path() + "/").c_str(), 1);
    TemporaryFile file("eps");
    ASSERT_TRUE(file.Created());
    EXPECT_EQ(file.Path().find("//"), std::string::npos) << file.Path();
}

TEST_F(TemporaryFileTest, NoFileWithoutAUsableDirectory) {
    // The last directory is MAX_PATH_BYTES - 10 long; the slash, eps and six more characters bring
    // the whole path to exactly MAX_PATH_BYTES, which is already refused.
    const std::string cases[] = {
        scratch.File("missing"),
        scratch.File("missing/deeper"),
        "/" + std::string(TemporaryFile::MAX_PATH_BYTES, 'x'),
        // Fits only without the name: the whole path must fit.
        scratch.Path() + "/" +
            std::string(TemporaryFile::MAX_PATH_BYTES - scratch.Path().size() - 11, 'y'),
    };
    for (const std::string& dir : cases) {
        SCOPED_TRACE(dir.size());
        ::setenv("TMPDIR", dir.c_str(), 1);
        TemporaryFile file("eps");
        EXPECT_FALSE(file.Created());
        EXPECT_TRUE(file.Path().empty());
    }
    EXPECT_EQ(scratch.Names(), std::vector<std::string>{});
}

} // namespace
} // namespace Pixmora::Kernel::Codecs
