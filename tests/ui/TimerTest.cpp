/*
 * Checks that a TTimer starts enabled at 1000 ms, ticks at a new interval through the message
 * pump, stops when disabled from its handler, and resumes.
 */
#include "ui/Timer.h"

#include <gtest/gtest.h>

#include "UITestUtil.h"

using namespace qmo;

namespace {

TEST(TimerTest, FiresWhileEnabledAndStopsWhenDisabled) {
    TTimer timer;
    EXPECT_TRUE(timer.Enabled());
    EXPECT_EQ(1000u, timer.Interval());
    int ticks = 0;
    timer.OnTimer = [&] {
        if (++ticks == 3) timer.SetEnabled(false);
    };
    timer.SetInterval(10);
    ASSERT_TRUE(uitest::PumpUntil([&] { return ticks >= 3; }));
    // Pumps another 100 ms to show that no tick follows the disabling.
    uitest::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(3, ticks);

    timer.SetEnabled(true);
    ASSERT_TRUE(uitest::PumpUntil([&] { return ticks >= 4; }));
}

} // namespace
