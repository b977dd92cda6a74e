// Where the menu opens, for the four taskbar edges and the 30-pixel rule, driven with given
// taskbar, start-button and monitor rectangles.
#include "startmenu/StartMenuPlacement.h"

#include <gtest/gtest.h>

#include <shellapi.h>

using namespace qmo;

namespace {

// Every expected position keeps the menu inside this 1280 by 800 monitor: the near-right-edge case
// expects x = 1280 - 412 = 868, not the button's 1200.
constexpr RECT kMonitor{0, 0, 1280, 800};
// Menu width and height; the bottom cases derive y from them as taskbar top 760 - 522 = 238.
constexpr int kW = 412, kH = 522;

// One placement case: Edge is an ABE_ value, Rebar is the band holding the button and ends short
// of the taskbar, and Expected is the menu's top-left corner.
struct TCase {
    const char* Name;
    UINT Edge;
    RECT Taskbar, Rebar, Button;
    POINT Expected;
};

// The 30 and 31 pixel cases bracket the threshold: a button whose left is 30 in still opens the
// menu at the taskbar's start (0), one at 31 opens it at the button. The left-edge cases apply the
// same rule along y: 10 down gives 0, and 600 down is pulled up to 800 - 522 = 278.
TEST(StartMenuPlacementTest, FourEdgesAndTheThirtyPixelRule) {
    const TCase cases[] = {
        {"bottom, button 4 px in", ABE_BOTTOM, {0, 760, 1280, 800}, {0, 760, 1200, 800}, {4, 760, 44, 800}, {0, 238}},
        {"bottom, button 200 px in",
         ABE_BOTTOM,
         {0, 760, 1280, 800},
         {0, 760, 1200, 800},
         {200, 760, 240, 800},
         {200, 238}},
        {"bottom, button 31 px in",
         ABE_BOTTOM,
         {0, 760, 1280, 800},
         {0, 760, 1200, 800},
         {31, 760, 71, 800},
         {31, 238}},
        {"bottom, button 30 px in", ABE_BOTTOM, {0, 760, 1280, 800}, {0, 760, 1200, 800}, {30, 760, 70, 800}, {0, 238}},
        {"bottom, button near the right edge",
         ABE_BOTTOM,
         {0, 760, 1280, 800},
         {0, 760, 1200, 800},
         {1200, 760, 1240, 800},
         {1280 - kW, 238}},
        {"top, button 200 px in", ABE_TOP, {0, 0, 1280, 40}, {0, 0, 1200, 40}, {200, 0, 240, 40}, {200, 40}},
        {"top, button at the start", ABE_TOP, {0, 0, 1280, 40}, {0, 0, 1200, 40}, {2, 0, 42, 40}, {0, 40}},
        {"left, button 300 px down", ABE_LEFT, {0, 0, 60, 800}, {0, 0, 60, 700}, {0, 300, 60, 340}, {60, 300}},
        {"left, button in the lower half",
         ABE_LEFT,
         {0, 0, 60, 800},
         {0, 0, 60, 700},
         {0, 600, 60, 640},
         {60, 800 - kH}},
        {"left, button at the top", ABE_LEFT, {0, 0, 60, 800}, {0, 0, 60, 700}, {0, 10, 60, 50}, {60, 0}},
        {"right, button 300 px down",
         ABE_RIGHT,
         {1220, 0, 1280, 800},
         {1220, 0, 1280, 700},
         {1220, 300, 1280, 340},
         {1220 - kW, 300}},
    };
    for (const TCase& c : cases) {
        int anchorX = 0, anchorY = 0;
        // The anchor is computed from the button first and then handed to the placement, so each
        // case checks both steps together.
        AnchorFromStartButton(c.Button, c.Rebar, kMonitor, kW, kH, anchorX, anchorY);
        POINT position{};
        ASSERT_TRUE(MenuPositionForTaskbar(c.Edge, c.Taskbar, anchorX, anchorY, kW, kH, position)) << c.Name;
        EXPECT_EQ(c.Expected.x, position.x) << c.Name;
        EXPECT_EQ(c.Expected.y, position.y) << c.Name;
    }
}

TEST(StartMenuPlacementTest, NoStartButtonAndUnknownEdge) {
    // Anchors 0: the taskbar's start; a taskbar reaching far past the screen origin gives 0.
    POINT position{};
    ASSERT_TRUE(MenuPositionForTaskbar(ABE_BOTTOM, {-100, 760, 1280, 800}, 0, 0, kW, kH, position));
    EXPECT_EQ(0, position.x);
    ASSERT_TRUE(MenuPositionForTaskbar(ABE_BOTTOM, {0, 760, 1280, 800}, 0, 0, kW, kH, position));
    EXPECT_EQ(0, position.x);
    // 7 is none of shellapi's four ABE_ edges, so no position is produced and the call reports
    // failure.
    EXPECT_FALSE(MenuPositionForTaskbar(7, {0, 760, 1280, 800}, 0, 0, kW, kH, position));
}

} // namespace
