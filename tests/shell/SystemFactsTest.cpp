#include "sysutil/SystemInfo.h"

#include <gtest/gtest.h>

namespace {

struct ScaleReset {
    ~ScaleReset() { SetScaleFactorsForTest(0, 0); }
};

TEST(SystemFacts, ScaleAt120DpiRoundsHalfToEven) {
    ScaleReset reset;
    SetScaleFactorsForTest(1.25, 1.25);
    EXPECT_EQ(2, ScaleX(2));     // 2.5
    EXPECT_EQ(30, ScaleX(24));
    EXPECT_EQ(4, ScaleY(3));     // 3.75
    EXPECT_EQ(8, ScaleY(6));     // 7.5
    EXPECT_EQ(-2, ScaleX(-2));
}

TEST(SystemFacts, ScaleAt96DpiIsIdentity) {
    ScaleReset reset;
    SetScaleFactorsForTest(1.0, 1.0);
    for (int v : {0, 1, 2, 3, 24, 35, 1000, -7}) {
        EXPECT_EQ(v, ScaleX(v));
        EXPECT_EQ(v, ScaleY(v));
    }
}

TEST(SystemFacts, SixtyFourBitNtFamily) {
    EXPECT_TRUE(IsWin64());
    EXPECT_TRUE(IsWinNT());
    EXPECT_TRUE(IsVistaOrLater());
}

} // namespace
