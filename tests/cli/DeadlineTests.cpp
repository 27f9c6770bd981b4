// --time-limit bounds the whole reading of a file: a page whose first pass never ends runs that
// pass once and starts no render, whether the command converts it (where the pass is the load's
// drawing, watched) or describes it; a thumbnail (sized by the page's box, without a pass) starts
// its one render, which the limit stops. A stand-in for gs counts what is started.

#include "CommandRunner.h"
#include "tests/kernel/ScopedEnv.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace PixmoraTest {
namespace {

using Pixmora::Kernel::Testing::ScopedEnv;

// One image through a procedure of the page's own (which the native reader declines), then a
// loop: only a first pass could tell the image's size, and it never ends.
constexpr const char* kLoopingPage =
    "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 20 10\n%%EndComments\n"
    "/paint { 20 10 scale 4 2 8 [4 0 0 -2 0 2] {<00ff00ff>} image } def\npaint\n{ } loop\n"
    "showpage\n";

struct CommandCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    size_t passes; // first passes and watched drawings
    size_t renders;
};

void PrintTo(const CommandCase& c, std::ostream* os) {
    *os << c.what;
}

const CommandCase kCommands[] = {
    {"convert", {"convert", "--time-limit", "1", "loop.eps", "out.png"}, 2, 1, 0},
    {"info", {"info", "--time-limit", "1", "loop.eps"}, 0, 1, 0},
    {"thumbnail", {"thumbnail", "--time-limit", "1", "loop.eps", "out.png"}, 2, 0, 1},
};

class CommandDeadline : public ::testing::TestWithParam<CommandCase> {
protected:
    void SetUp() override {
        dir.Write("loop.eps", std::string(kLoopingPage));
        // Shell built-ins only: the renderer's system-call filter lets them through.
        const std::string log = tools / "started";
        tools.Write("fake-gs", "#!/bin/sh\ncase \" $* \" in *\" -dNODISPLAY \"*) echo pass >> '" +
                                   log + "'; while :; do :; done;; *PxmOpen*) echo watch >> '" +
                                   log + "'; while :; do :; done;; esac\necho render >> '" + log +
                                   "'\nwhile :; do :; done\n");
        ASSERT_EQ(::chmod((tools / "fake-gs").c_str(), 0700), 0);
    }
    size_t Count(const std::string& what) const {
        const std::string text = tools.Read("started");
        size_t n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
            ++n;
        }
        return n;
    }
    TempDir dir;
    TempDir tools;
    ScopedEnv program{"PIXMORA_GHOSTSCRIPT", tools / "fake-gs"};
};

TEST_P(CommandDeadline, OneRendererWithinTheLimit) {
    const CommandCase& c = GetParam();
    const CommandResult r = RunCommand(c.args, dir.Path());
    EXPECT_EQ(r.status, c.status) << r.err;
    if (c.status != 0) {
        EXPECT_NE(r.err.find("RESULT_TIMEOUT"), std::string::npos) << r.err;
        EXPECT_FALSE(dir.Exists("out.png"));
    } else {
        // The page at the kernel's 72 dpi: the pass did not answer.
        EXPECT_NE(r.out.find("20 x 10"), std::string::npos) << r.out;
    }
    EXPECT_EQ(Count("pass") + Count("watch"), c.passes)
        << "each step ran a pass with a limit of its own";
    EXPECT_EQ(Count("render"), c.renders) << "a render started after the time was spent";
}

INSTANTIATE_TEST_SUITE_P(Commands, CommandDeadline, ::testing::ValuesIn(kCommands),
                         [](const auto& info) { return std::string(info.param.what); });

} // namespace
} // namespace PixmoraTest
