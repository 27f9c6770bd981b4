// The options of one call: what the codecs' settings getters answer inside and outside a call
// scope, how scopes nest, and the deadline's arithmetic.

#include "host/CallOptions.h"
#include "host/CodecSettings.h"
#include "kernel/CallScope.h"
#include "kernel/KernelSettings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

namespace Pixmora::Kernel {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::seconds;

// Process-wide values unlike any a call below gives, put back afterwards.
class CallOptionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Not the default of 72, so a reading of 300 can only be the process setting.
        KernelSettings::SetRenderDpi(300);
        KernelSettings::SetRenderTimeLimitSeconds(30);
        KernelSettings::SetRenderAntialias(4);
    }
    void TearDown() override {
        // Cleared and not set to 72, because whether a dpi was set is state of its own that
        // RenderDpiSet reports.
        KernelSettings::ClearRenderDpi();
        KernelSettings::SetRenderTimeLimitSeconds(30);
        KernelSettings::SetRenderAntialias(4);
        KernelSettings::SetRenderFit(0, 0);
        KernelSettings::SetRenderScale(1);
        KernelSettings::SetRenderAlpha(false);
        KernelSettings::SetRenderIntegerBox(false);
        KernelSettings::SetRenderMemoryLimit(uint64_t{1} << 30);
        KernelSettings::SetRenderPostScript(true);
    }
};

// Each field, given by a call, is what the codecs read; outside the call the process value is.
struct FieldCase {
    const char* what;
    std::function<void(CallOptions&)> give;
    // Must be false under the process values from SetUp and TearDown; otherwise it could not tell
    // the call's value from the process's.
    std::function<bool()> readsTheCallsValue;
};

// GoogleTest finds this through the argument's namespace and prints the case's name in place of
// the raw bytes of the structure.
void PrintTo(const FieldCase& c, std::ostream* os) {
    *os << c.what;
}

// A new entry needs a value that differs from the process's. The anti-aliasing entry gives 3 and
// expects 2, which also differs from the process's 4; the last one turns its check round because
// rendering is on by default.
const FieldCase kFields[] = {
    {"dpi", [](CallOptions& o) { o.RenderDpi = 144; },
     [] { return CodecSettings::RenderDpi() == 144; }},
    {"fit",
     [](CallOptions& o) {
         o.RenderFit = RenderFitBox{64, 32};
     },
     [] {
         return CodecSettings::RenderFitWidth() == 64 && CodecSettings::RenderFitHeight() == 32;
     }},
    {"scale", [](CallOptions& o) { o.RenderScale = 2.5; },
     [] { return CodecSettings::RenderScale() == 2.5; }},
    {"alpha", [](CallOptions& o) { o.RenderAlpha = true; },
     [] { return CodecSettings::RenderAlpha(); }},
    {"anti-aliasing, to the nearest level", [](CallOptions& o) { o.RenderAntialias = 3; },
     [] { return CodecSettings::RenderAntialias() == 2; }},
    {"page box", [](CallOptions& o) { o.RenderIntegerBox = true; },
     [] { return CodecSettings::RenderIntegerBox(); }},
    {"time limit", [](CallOptions& o) { o.RenderTimeLimitSeconds = 7; },
     [] { return CodecSettings::RenderTimeLimitSeconds() == 7; }},
    {"memory limit", [](CallOptions& o) { o.RenderMemoryLimit = 12345; },
     [] { return CodecSettings::RenderMemoryLimit() == 12345; }},
    {"rendering off", [](CallOptions& o) { o.RenderPostScript = false; },
     [] { return !CodecSettings::RenderPostScript(); }},
};

// Taking the fixture as a base runs its SetUp and TearDown around each case, so no case sees what
// another one set.
class CallFieldTest : public CallOptionsTest, public ::testing::WithParamInterface<FieldCase> {};

TEST_P(CallFieldTest, TheCallsValueHoldsForItsScopeOnly) {
    const FieldCase& c = GetParam();
    // Without this check a predicate that is true all the time would pass the rest of the test
    // inside the scope.
    EXPECT_FALSE(c.readsTheCallsValue());
    CallOptions options;
    c.give(options);
    {
        const CallScope call(options);
        EXPECT_TRUE(c.readsTheCallsValue());
        // Another thread is outside the call.
        bool elsewhere = true;
        // Joined in the same statement, so the references stay valid and the answer is there for
        // the next line. The flag starts as true, so only a thread that really read the setting
        // can clear it.
        std::thread([&] { elsewhere = c.readsTheCallsValue(); }).join();
        EXPECT_FALSE(elsewhere);
        // Work handed over with the options reads them there too.
        bool carried = false;
        // Current() is called in the capture, so it runs on this thread, inside the call. Called
        // in the thread's body it would find no call there and the options would be lost.
        std::thread([&, current = CallScope::Current()] {
            const CallScope there(current);
            carried = c.readsTheCallsValue();
        }).join();
        EXPECT_TRUE(carried);
    }
    // The end of the block has destroyed the scope, and that alone must bring the process value
    // back.
    EXPECT_FALSE(c.readsTheCallsValue());
}

INSTANTIATE_TEST_SUITE_P(Fields, CallFieldTest, ::testing::ValuesIn(kFields));

TEST_F(CallOptionsTest, FieldsLeftEmptyAreTheProcessDefaults) {
    const CallScope call(CallOptions{});
    EXPECT_EQ(CodecSettings::RenderDpi(), 300);
    EXPECT_TRUE(CodecSettings::RenderDpiSet());
    EXPECT_EQ(CodecSettings::RenderAntialias(), 4u);
    EXPECT_EQ(CodecSettings::RenderTimeLimitSeconds(), 30);
    // A time limit by itself makes no deadline. One exists only if the options hold it, and
    // ForCallStartingNow is what works it out from the limit.
    EXPECT_FALSE(CodecSettings::Deadline());
}

TEST_F(CallOptionsTest, ADpiOfTheCallCountsAsSet) {
    // SetUp has set 300, which counts as set, so it has to go first. The call then gives 72, equal
    // to the default, so the number alone could not show the difference.
    KernelSettings::ClearRenderDpi();
    EXPECT_FALSE(CodecSettings::RenderDpiSet());
    CallOptions options;
    options.RenderDpi = 72;
    const CallScope call(options);
    EXPECT_TRUE(CodecSettings::RenderDpiSet());
}

TEST_F(CallOptionsTest, AnInnerScopeKeepsWhatItDoesNotGiveAndNeverOutlastsTheOuter) {
    const Clock::time_point soon = Clock::now() + seconds(20);
    CallOptions outer;
    outer.RenderDpi = 144;
    outer.RenderAlpha = true;
    outer.Deadline = soon;
    const CallScope first(outer);
    {
        CallOptions inner;
        inner.RenderDpi = 96;
        // Later than the outer deadline, so it is cut back: with the outer one 20 seconds away and
        // this one 120, 20 holds.
        inner.Deadline = soon + seconds(100);
        const CallScope second(inner);
        EXPECT_EQ(CodecSettings::RenderDpi(), 96);
        EXPECT_TRUE(CodecSettings::RenderAlpha());
        EXPECT_EQ(CodecSettings::Deadline(), soon);
        // Gives nothing but a deadline 10 seconds from the start, which is sooner and so takes
        // over; the dpi of 96 comes down from the scope around it.
        CallOptions earlier;
        earlier.Deadline = soon - seconds(10);
        const CallScope third(earlier);
        EXPECT_EQ(CodecSettings::Deadline(), soon - seconds(10));
        EXPECT_EQ(CodecSettings::RenderDpi(), 96);
    }
    // The scopes end in reverse order, third and then second, and each restores what it found, so
    // the first one's values are back.
    EXPECT_EQ(CodecSettings::RenderDpi(), 144);
    EXPECT_EQ(CodecSettings::Deadline(), soon);
}

TEST_F(CallOptionsTest, TheTimeLimitIsWhatIsLeftOfTheDeadline) {
    CallOptions options;
    // Shorter than the process limit of 30, so a reading of 10 or less must come from the
    // deadline. It is not compared for equality because time passes between the two calls.
    options.Deadline = Clock::now() + seconds(10);
    const CallScope call(options);
    const double left = CodecSettings::RenderTimeLimitSeconds();
    EXPECT_LE(left, 10);
    EXPECT_GT(left, 0);
    EXPECT_FALSE(CodecSettings::DeadlinePassed());
    // A limit of the call's own shorter than what is left bounds it still.
    CallOptions shorter;
    shorter.RenderTimeLimitSeconds = 2;
    // The inner scope keeps the outer deadline, so two bounds apply, just under 10 seconds and 2,
    // and the smaller one is read.
    const CallScope inner(shorter);
    EXPECT_LE(CodecSettings::RenderTimeLimitSeconds(), 2);
}

TEST_F(CallOptionsTest, ASpentDeadlineLeavesAMomentNeverNothing) {
    // Zero or less would read as "no limit given" to a renderer, which then takes its default.
    CallOptions options;
    // One second ago, so plain subtraction would give about -1; the getter must answer with a tiny
    // positive time instead.
    options.Deadline = Clock::now() - seconds(1);
    const CallScope call(options);
    EXPECT_TRUE(CodecSettings::DeadlinePassed());
    EXPECT_GT(CodecSettings::RenderTimeLimitSeconds(), 0);
    EXPECT_LE(CodecSettings::RenderTimeLimitSeconds(), 0.01);
}

struct StartCase {
    const char* what;
    double processLimit;
    // Empty means the call gives no limit and processLimit counts.
    std::optional<double> callLimit;
    double expectedSeconds;
};

void PrintTo(const StartCase& c, std::ostream* os) {
    *os << c.what;
}

// Zero and NaN both lead to 30 seconds; NaN does so even though the process limit is 12, so a bad
// value from the call does not fall back to the process. The cap of 31,536,000 seconds keeps 1e300
// from overflowing the clock's integer ticks when it is added to the start.
const StartCase kStarts[] = {
    {"the process's limit", 12, std::nullopt, 12},
    {"the call's own", 12, 3, 3},
    {"no limit is the renderer's default", 0, std::nullopt, 30},
    {"nor is one that is no number", 12, std::numeric_limits<double>::quiet_NaN(), 30},
    {"a year at most", 12, 1e300, 365.0 * 24 * 3600},
};

class CallStartTest : public CallOptionsTest, public ::testing::WithParamInterface<StartCase> {};

TEST_P(CallStartTest, TheDeadlineIsTheStartPlusTheLimit) {
    const StartCase& c = GetParam();
    // Set before the start is worked out, since the limit is read at that moment; TearDown puts 30
    // back.
    KernelSettings::SetRenderTimeLimitSeconds(c.processLimit);
    CallOptions options;
    options.RenderTimeLimitSeconds = c.callLimit;
    // The clock is read on both sides of the call, so the start it used lies between the two
    // readings. The deadline can then be checked without a guessed tolerance, however slow the
    // machine is.
    const Clock::time_point before = Clock::now();
    const CallOptions started = ForCallStartingNow(options);
    const Clock::time_point after = Clock::now();
    ASSERT_TRUE(started.Deadline);
    // Cast to the clock's own ticks, so both bounds are compared as whole numbers without
    // rounding.
    const auto limit = std::chrono::duration_cast<Clock::duration>(
        std::chrono::duration<double>(c.expectedSeconds));
    EXPECT_GE(*started.Deadline, before + limit);
    EXPECT_LE(*started.Deadline, after + limit);
}

INSTANTIATE_TEST_SUITE_P(Limits, CallStartTest, ::testing::ValuesIn(kStarts));

TEST_F(CallOptionsTest, AnEarlierDeadlineOfTheCallerStands) {
    CallOptions options;
    // Sooner than the 30 seconds of the process limit, so working out a deadline must leave this
    // one exactly as it is.
    options.Deadline = Clock::now() + seconds(1);
    EXPECT_EQ(ForCallStartingNow(options).Deadline, options.Deadline);
    // Within a call, a second one ends with it.
    const CallScope outer(options);
    // Worked out alone, this deadline would be 30 seconds away; entering the scope cuts it to the
    // outer one.
    const CallScope inner(ForCallStartingNow(CallOptions{}));
    EXPECT_EQ(CodecSettings::Deadline(), options.Deadline);
}

} // namespace
} // namespace Pixmora::Kernel
