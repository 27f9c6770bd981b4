// The PDF codec's plan of a page is kept from the describe to the load for the same bytes of the
// kernel's one reading of a file, and for the same settings; anything else gets a plan of its
// own.

#include "SiblingTestSupport.h"

#include "delegate/SectionWindow.h"
#include "host/StreamGuard.h"
#include "kernel/FileReading.h"
#include "kernel/KernelSettings.h"
#include "siblings/pdf/PagePlan.h"
#include "support/StreamReader.h"

#include <gtest/gtest.h>

namespace Pixmora::Kernel::Testing {
namespace {

using Codecs::StreamReader;
using Codecs::Siblings::ForgetPlan;
using Codecs::Siblings::NativeOf;
using Codecs::Siblings::PlanOf;

// A page that paints one 2x1 colour image, which the native reader takes.
const char* kPage = "%!PS-Adobe-3.0 EPSF-3.0\n%%BoundingBox: 0 0 2 1\n%%EndComments\n"
                    "/picstr 6 string def\n2 1 scale\n"
                    "2 1 8 [2 0 0 -1 0 1] {currentfile picstr readhexstring pop} false 3 "
                    "colorimage\nff000000ff00\nshowpage\n%%EOF\n";

// The kernel's reading of a file as a codec sees it: its set and one view, read by `reader`.
struct Reading {
    Reading(KernelCodecsRedirects& files, const std::string& path)
        : reading(FileReading::Open(files, path)), set(reading->Redirects()), view(reading->View()),
          reader(set, view.get()) {}

    std::unique_ptr<FileReading> reading;
    KernelCodecsRedirects set;
    std::unique_ptr<KernelStream> view;
    StreamReader reader;
};

class PagePlanTest : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = scratch_.File("page.eps");
        WriteBytes(path_, Text(std::string(40, '%') + "\n" + kPage));
        section_ = scratch_.File("section.eps");
        WriteBytes(section_, Text(kPage));
    }

    TempDir scratch_;
    std::string path_;    // the page after a line of 40 bytes, for a section window
    std::string section_; // the page alone
    KernelCodecsRedirects files_ = FileSystemRedirects();
};

TEST_F(PagePlanTest, TheSameReadingAndSettingsKeepOnePlan) {
    Reading reading(files_, section_);
    KernelCodecsRedirects& set = reading.set;
    StreamReader& describing = reading.reader;
    const auto plan = PlanOf(describing);
    ASSERT_EQ(plan->factsResult, RESULT_SUCCESS);
    const auto known = NativeOf(describing, plan);
    ASSERT_TRUE(known->native.value_or(false));
    EXPECT_EQ(known->image.shape.width, 2u);

    // The load opens the file through the reading's set: the same plan, the program not read.
    KernelStream* loadView =
        set.Open(section_, Codecs::OPEN_MODE_OPEN, Codecs::ACCESS_READ, Codecs::SHARE_READ);
    ASSERT_NE(loadView, nullptr);
    StreamReader loading(set, loadView);
    EXPECT_EQ(PlanOf(loading), known);
    EXPECT_EQ(NativeOf(loading, PlanOf(loading)), known);

    // After the load it is forgotten.
    ForgetPlan(loading);
    EXPECT_NE(PlanOf(loading), known);
    set.Close(loadView);
}

TEST_F(PagePlanTest, AnythingElseReadsThePageAgain) {
    Reading reading(files_, section_);
    StreamReader& reader = reading.reader;
    const auto first = NativeOf(reader, PlanOf(reader));

    // Another reading of the same file.
    Reading again(files_, section_);
    EXPECT_NE(PlanOf(again.reader), first);

    // Another pixel limit: the same file may not be native any more.
    {
        ScopedSetting<uint64_t> limit(&KernelSettings::MaxPixels, &KernelSettings::SetMaxPixels, 1);
        const auto small = NativeOf(reader, PlanOf(reader));
        EXPECT_NE(small, first);
        EXPECT_FALSE(small->native.value_or(true));
    }
    EXPECT_EQ(PlanOf(reader), first);

    // A stream that is no view of the kernel's reading is never vouched for.
    KernelCodecsRedirects plain = FileSystemRedirects();
    Codecs::StreamGuard stream(plain, section_);
    StreamReader alone(plain, stream.Get());
    EXPECT_NE(PlanOf(alone), PlanOf(alone));
}

TEST_F(PagePlanTest, ASectionOfTheReadingHasAPlanOfItsOwn) {
    Reading reading(files_, path_);
    StreamReader& whole = reading.reader;
    const auto wholePlan = PlanOf(whole);
    EXPECT_EQ(wholePlan->factsResult, RESULT_NOT_RECOGNISED); // it begins with "%%%%"

    // The EPS codec's window over the same view, from the page's first byte.
    KernelCodecsRedirects windowed = reading.set;
    Codecs::WindowInstallation window(windowed, reading.view.get(), 41,
                                      static_cast<int64_t>(std::strlen(kPage)));
    KernelStream* section =
        windowed.Open("any", Codecs::OPEN_MODE_OPEN, Codecs::ACCESS_READ, Codecs::SHARE_READ);
    StreamReader inSection(windowed, section);
    const auto sectionPlan = PlanOf(inSection);
    EXPECT_NE(sectionPlan, wholePlan);
    EXPECT_EQ(sectionPlan->factsResult, RESULT_SUCCESS);
    EXPECT_TRUE(NativeOf(inSection, sectionPlan)->native.value_or(false));
    EXPECT_EQ(PlanOf(whole), wholePlan);
    windowed.Close(section);
}

} // namespace
} // namespace Pixmora::Kernel::Testing
