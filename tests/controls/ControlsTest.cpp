// The alpha-blended controls on real GDI under Wine: pictures loaded and blended, frame
// stretching, the name index, and buttons fed with real mouse messages through their host window.
#include "controls/AlphaBitmapList.h"
#include "controls/AlphaButton.h"
#include "controls/AlphaPixels.h"
#include "controls/ButtonedEdit.h"
#include "controls/Panel.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace qmo;

namespace {

// A 32-bit top-down DIB filled with one colour, selected into a memory DC.
class TDib {
public:
    // The negative height makes the DIB top-down, so row y starts at FBits + y * W * 4. The header
    // fields are, in order, size, width, height, planes, bit count and compression.
    TDib(int w, int h, COLORREF fill) : W(w), H(h) {
        BITMAPINFO bi{};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), w, -h, 1, 32, BI_RGB};
        FBitmap = ::CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, reinterpret_cast<void**>(&FBits), nullptr, 0);
        DC = ::CreateCompatibleDC(nullptr);
        FOld = ::SelectObject(DC, FBitmap);
        RECT r{0, 0, w, h};
        HBRUSH brush = ::CreateSolidBrush(fill);
        ::FillRect(DC, &r, brush);
        ::DeleteObject(brush);
        ::GdiFlush();
    }
    // The old object is selected back first, because GDI cannot delete a bitmap that is still
    // selected into a DC.
    ~TDib() {
        ::SelectObject(DC, FOld);
        ::DeleteDC(DC);
        ::DeleteObject(FBitmap);
    }
    // Red, green, blue of a pixel.
    COLORREF At(int x, int y) const {
        ::GdiFlush();
        // Four bytes per pixel in BGRA order: pixel (1,0) starts at byte 4, and p[2] is its red.
        const uint8_t* p = FBits + (static_cast<size_t>(y) * W + x) * 4;
        return RGB(p[2], p[1], p[0]);
    }
    HDC DC;
    int W, H;

private:
    HBITMAP FBitmap;
    uint8_t* FBits = nullptr;
    HGDIOBJ FOld;
};

// Opaque BGRA pixels of one colour.
std::vector<uint8_t> Pixels(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    // The product is taken in size_t, so a large width times height does not overflow int.
    std::vector<uint8_t> px(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < px.size(); i += 4) {
        // BGRA order: blue first, alpha last.
        px[i] = b;
        px[i + 1] = g;
        px[i + 2] = r;
        px[i + 3] = 255;
    }
    return px;
}

TEST(AlphaBitmapImageTest, PremultipliedPixelsBlendAsSuch) {
    TAlphaBitmapImage image;
    // Fully transparent, then red at alpha 128 (premultiplied: red 128).
    const std::vector<uint8_t> px = {0, 0, 0, 0, 0, 0, 128, 128};
    image.SetPixels(2, 1, px);
    ASSERT_NE(nullptr, image.GetBitmap());
    EXPECT_EQ(px, std::vector<uint8_t>(image.Pixels(), image.Pixels() + px.size()));

    TDib white(2, 1, RGB(255, 255, 255));
    image.Draw(white.DC, 0, 0, true);
    EXPECT_EQ(RGB(255, 255, 255), white.At(0, 0)); // fully transparent
    // A premultiplied blend gives dst = src + dst * (255 - alpha) / 255: green is 0 + 255 * 127 /
    // 255 = 127.
    EXPECT_NEAR(127, GetGValue(white.At(1, 0)), 1); // half of the white shows through
    TDib black(2, 1, RGB(0, 0, 0));
    image.Draw(black.DC, 0, 0, true);
    // On black only the source counts: red 128 + 0 = 128.
    EXPECT_NEAR(128, GetRValue(black.At(1, 0)), 1); // half intensity
    TDib opaque(2, 1, RGB(255, 255, 255));
    // Without blending the transparent pixel is copied as it is, so black replaces the white.
    image.Draw(opaque.DC, 0, 0, false); // copied, not blended
    EXPECT_EQ(RGB(0, 0, 0), opaque.At(0, 0));

    // Fewer pixels than the size needs: no picture.
    image.SetPixels(2, 2, px);
    // A refused SetPixels also drops the picture the image had before.
    EXPECT_FALSE(image.HasPicture());
    EXPECT_EQ(nullptr, image.GetBitmap());
    EXPECT_EQ(nullptr, image.Pixels());
    EXPECT_EQ(0, image.Width());
}

// The resources of data/PixelResources.rc: one sound, the others wrong in size or header.
TEST(AlphaBitmapImageTest, PixelResourcesLoadAsTheyAreAndFaultyOnesAreRefused) {
    TAlphaBitmapImage image;
    // The resource holds the same 2x1 pixels that the earlier test set by hand.
    ASSERT_TRUE(image.LoadPixelResource(nullptr, L"GOOD_2X1"));
    EXPECT_EQ(2, image.Width());
    EXPECT_EQ(1, image.Height());
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 128, 128}),
              std::vector<uint8_t>(image.Pixels(), image.Pixels() + 8));
    // Nothing is decoded: the system's image codecs stay out of the process.
    EXPECT_EQ(nullptr, ::GetModuleHandleW(L"windowscodecs.dll"));

    for (const wchar_t* name :
         {L"MISSING", L"SHORTER_THAN_HEADER", L"HEADER_ONLY", L"PIXELS_SHORT", L"PIXELS_LONG", L"ZERO_WIDTH",
          L"ZERO_HEIGHT", L"NEGATIVE_WIDTH", L"SIZE_WRAPS_32_BITS", L"SIZE_WRAPS_64_BITS"}) {
        SCOPED_TRACE(testing::Message() << std::string(name, name + wcslen(name)));
        // Each faulty resource is loaded right after a good one, so the test sees that a failure
        // also clears the earlier picture.
        ASSERT_TRUE(image.LoadPixelResource(nullptr, L"GOOD_2X1"));
        EXPECT_FALSE(image.LoadPixelResource(nullptr, name));
        EXPECT_FALSE(image.HasPicture()); // the picture it had is gone too
        EXPECT_EQ(nullptr, image.GetBitmap());
        EXPECT_EQ(0, image.Width());
    }

    TAlphaBitmapList list;
    // A failed load adds nothing to the list. A good one is added under its resource name and is
    // found again in any case.
    EXPECT_EQ(nullptr, list.AddPixelResource(nullptr, L"PIXELS_SHORT"));
    EXPECT_EQ(0u, list.Images.Count());
    TAlphaBitmapImage* added = list.AddPixelResource(nullptr, L"GOOD_2X1");
    ASSERT_NE(nullptr, added);
    EXPECT_EQ(added, list.FindImage(L"good_2x1"));
    EXPECT_TRUE(added->HasPicture());
}

TEST(AlphaBitmapImageTest, FrameTilesKeepCornersAndStretchEdges) {
    // The source picture is 30 x 30 with a 10-pixel margin around its middle part; the destination
    // is 100 x 40. Corners keep 10 x 10, the top and bottom edges stretch to 100 - 20 = 80 wide,
    // the side edges to 40 - 20 = 20 high, and the centre to 80 x 20.
    const auto tiles = FrameTiles(0, 0, 100, 40, 0, 0, 30, 30, 10, 10, 20, 20);
    ASSERT_EQ(9u, tiles.size());
    // Tiles are compared byte for byte, in whatever order FrameTiles returns them.
    auto has = [&](TFrameTile t) {
        for (const auto& x : tiles)
            if (std::memcmp(&x, &t, sizeof(t)) == 0) return true;
        return false;
    };
    EXPECT_TRUE(has({0, 0, 10, 10, 0, 0, 10, 10}));
    EXPECT_TRUE(has({90, 0, 10, 10, 20, 0, 10, 10}));
    EXPECT_TRUE(has({0, 30, 10, 10, 0, 20, 10, 10}));
    EXPECT_TRUE(has({90, 30, 10, 10, 20, 20, 10, 10}));
    EXPECT_TRUE(has({10, 0, 80, 10, 10, 0, 10, 10})); // top edge
    EXPECT_TRUE(has({10, 30, 80, 10, 10, 20, 10, 10})); // bottom edge
    EXPECT_TRUE(has({0, 10, 10, 20, 0, 10, 10, 10})); // left edge
    EXPECT_TRUE(has({90, 10, 10, 20, 20, 10, 10, 10})); // right edge
    EXPECT_TRUE(has({10, 10, 80, 20, 10, 10, 10, 10})); // centre
}

TEST(AlphaBitmapImageTest, FrameStretchOnRealPixels) {
    // Corners red, edges green, centre blue.
    std::vector<uint8_t> px(30 * 30 * 4);
    // The picture is a 3 x 3 grid of 10-pixel bands: the middle band on both axes is the centre,
    // the middle band on one axis an edge, the rest corners.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 30; ++x) {
            const bool midX = x >= 10 && x < 20, midY = y >= 10 && y < 20;
            // BGRA order: p[0] blue, p[1] green, p[2] red; every pixel is opaque.
            uint8_t* p = &px[(y * 30 + x) * 4];
            p[3] = 255;
            if (midX && midY) p[0] = 255;
            else if (midX || midY) p[1] = 255;
            else p[2] = 255;
        }
    TAlphaBitmapImage image;
    image.SetPixels(30, 30, px);
    image.ClientRect = {10, 10, 20, 20};
    image.StrectchStyle = TAlphaStretchStyle::Frame;
    TDib frame(100, 40, 0);
    // With the corners kept at 10 pixels, (9,9) is the last pixel of the top-left corner and
    // (10,5) the first of the top edge.
    image.StretchDraw(frame.DC, 0, 0, 100, 40, true);
    EXPECT_EQ(RGB(255, 0, 0), frame.At(9, 9));
    EXPECT_EQ(RGB(0, 255, 0), frame.At(10, 5));
    // (95,35) lies in the bottom-right corner, 90..99 by 30..39.
    EXPECT_EQ(RGB(255, 0, 0), frame.At(95, 35));
    EXPECT_EQ(RGB(0, 255, 0), frame.At(50, 5));
    EXPECT_EQ(RGB(0, 255, 0), frame.At(5, 20));
    EXPECT_EQ(RGB(0, 0, 255), frame.At(50, 20));

    // A plain stretch, and a frame stretch with an empty ClientRect, both scale the whole picture
    // 100/30 by 40/30. (50,20) comes from source (15,15), the blue centre.
    for (TAlphaStretchStyle style : {TAlphaStretchStyle::Normal, TAlphaStretchStyle::Frame}) {
        image.StrectchStyle = style;
        if (style == TAlphaStretchStyle::Frame) image.ClientRect = {};
        TDib whole(100, 40, 0);
        image.StretchDraw(whole.DC, 0, 0, 100, 40, true);
        EXPECT_EQ(RGB(255, 0, 0), whole.At(20, 5)) << static_cast<int>(style); // the corner is stretched to 33 x 13
        EXPECT_EQ(RGB(0, 0, 255), whole.At(50, 20)) << static_cast<int>(style);
    }
}

TEST(AlphaBitmapListTest, NamesAreFoundRegardlessOfCase) {
    TAlphaBitmapList list;
    EXPECT_EQ(nullptr, list.FindImage(L"BTN_OVER"));
    TAlphaBitmapImage* over = list.Images.Add();
    over->SetName(L"Btn_Over");
    TAlphaBitmapImage* twin = list.Images.Add();
    twin->SetName(L"BTN_OVER");
    // Of two images whose names differ only in case, the one added first is found.
    EXPECT_EQ(over, list.FindImage(L"btn_over"));
    EXPECT_EQ(over, list.FindImage(L"BTN_OVER"));
    EXPECT_EQ(nullptr, list.FindImage(L""));
    EXPECT_EQ(nullptr, list.FindImage(L"missing"));
    over->SetName(L"other"); // a rename makes the index stale
    // After the rename the lookup follows the current names: the twin answers for the old name and
    // the renamed image for its new one.
    EXPECT_EQ(twin, list.FindImage(L"Btn_Over"));
    EXPECT_EQ(over, list.FindImage(L"OTHER"));
    list.Images.Delete(0);
    // Deleting index 0 removes the renamed image, so its name is no longer found.
    EXPECT_EQ(nullptr, list.FindImage(L"other"));

    TAlphaBitmapList copy;
    copy.SetImages(list.Images);
    ASSERT_NE(nullptr, copy.FindImage(L"btn_over"));
    // The copy finds an image that is not the twin object, so SetImages gives the copy images of
    // its own.
    EXPECT_NE(twin, copy.FindImage(L"btn_over"));
}

TEST(ColorizeMaskTest, TextCoverageBecomesAlpha) {
    // One 24-bit row: black, white, mid grey (padded to 12 bytes).
    const uint8_t mask[12] = {0, 0, 0, 255, 255, 255, 128, 128, 128, 0, 0, 0};
    // The row is 3 pixels * 3 bytes = 9, padded to a stride of 12. Coverage is 255 minus the mask
    // value: black gives alpha 255, white 0, and grey 128 gives 127, with red premultiplied to 255
    // * 127 / 255 = 127. The colour 255,0,0 lands in byte 2, the red of BGRA.
    const auto out = ColorizeMaskPixels(mask, 3, 1, 12, 255, 0, 0);
    EXPECT_EQ((std::vector<uint8_t>{0, 0, 255, 255, 0, 0, 0, 0, 0, 0, 127, 127}), out);
}

// A host window with buttons, fed with real mouse messages.
class AlphaButtonTest : public ::testing::Test {
protected:
    // All four pictures have the same pixels; the tests tell states apart only by the name
    // CurrentImage reports.
    void SetUp() override {
        FTop = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(FPanel.Create(FTop, 0, 0, 300, 200));
        for (const wchar_t* name : {L"A", L"B", L"C", L"D"}) {
            TAlphaBitmapImage* item = List.Images.Add();
            item->SetName(name);
            item->SetPixels(4, 4, Pixels(4, 4, 10, 20, 30));
        }
        Button.SetBounds(20, 30, 120, 40);
        Button.SetImageList(&List);
        Button.SetImageName(L"A");
        Button.SetImageNameHot(L"B");
        Button.OnClick = [this] { ++Clicks; };
        FPanel.Controls.Add(&Button);
    }
    void TearDown() override {
        FPanel.Controls.Remove(&Button);
        FPanel.DestroyHandle();
        ::DestroyWindow(FTop);
    }
    // Messages go to the panel window, in its client coordinates. The button covers 20..140 by
    // 30..70, so (50,50) is inside it and (250,150) outside.
    void Mouse(UINT msg, int x, int y, WPARAM keys = 0) {
        ::SendMessageW(FPanel.Handle(), msg, keys, MAKELPARAM(x, y));
    }
    std::wstring Painted() {
        TDib dib(Button.Width(), Button.Height(), 0);
        Button.Paint(dib.DC);
        return Button.CurrentImage();
    }

    HWND FTop = nullptr;
    TPanel FPanel;
    TAlphaBitmapList List;
    TAlphaButton Button;
    int Clicks = 0;
};

TEST_F(AlphaButtonTest, StatePicturesFollowTheMouse) {
    EXPECT_EQ(L"A", Painted());
    Mouse(WM_MOUSEMOVE, 50, 50);
    EXPECT_TRUE(Button.Hot());
    EXPECT_EQ(L"B", Painted());
    // With no pressed picture, a pressed button falls back to the normal picture, not the hot one.
    Mouse(WM_LBUTTONDOWN, 50, 50, MK_LBUTTON);
    EXPECT_TRUE(Button.Down());
    EXPECT_EQ(L"A", Painted()); // no pressed picture: the normal one, not the hot one
    Button.SetImageNameDown(L"C");
    EXPECT_EQ(L"C", Painted());
    Mouse(WM_LBUTTONUP, 50, 50);
    EXPECT_FALSE(Button.Down());
    EXPECT_EQ(1, Clicks);
    EXPECT_EQ(L"B", Painted());
    Mouse(WM_MOUSEMOVE, 250, 150);
    EXPECT_FALSE(Button.Hot());
    EXPECT_EQ(L"A", Painted());

    // Released elsewhere: no click.
    Mouse(WM_LBUTTONDOWN, 50, 50, MK_LBUTTON);
    // The press began on the button, but the release lands outside it.
    Mouse(WM_LBUTTONUP, 250, 150);
    EXPECT_EQ(1, Clicks);

    // Disabled: still hot-tracked, never pressed or clicked.
    Button.SetEnabled(false);
    Button.SetImageNameDisabled(L"D");
    EXPECT_EQ(L"D", Painted());
    Mouse(WM_MOUSEMOVE, 50, 50);
    EXPECT_TRUE(Button.Hot());
    // A disabled button under the mouse uses its disabled-hot picture.
    Button.SetImageNameDisabledHot(L"B");
    EXPECT_EQ(L"B", Painted());
    Mouse(WM_LBUTTONDOWN, 50, 50, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 50, 50);
    EXPECT_FALSE(Button.Down());
    EXPECT_EQ(1, Clicks);
    // WM_MOUSELEAVE clears the hot state.
    Mouse(WM_MOUSELEAVE, 0, 0);
    EXPECT_FALSE(Button.Hot());
}

TEST_F(AlphaButtonTest, TheTopmostControlGetsTheMouse) {
    TAlphaButton above;
    above.SetBounds(100, 30, 100, 40);
    int aboveClicks = 0;
    above.OnClick = [&] { ++aboveClicks; };
    FPanel.Controls.Add(&above);
    // At x = 120 both buttons overlap; the control added later gets the mouse.
    Mouse(WM_LBUTTONDOWN, 120, 50, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 120, 50);
    EXPECT_EQ(1, aboveClicks);
    EXPECT_EQ(0, Clicks);
    above.SetVisible(false);
    Mouse(WM_LBUTTONDOWN, 120, 50, MK_LBUTTON);
    Mouse(WM_LBUTTONUP, 120, 50);
    EXPECT_EQ(1, Clicks);
    // Taken out before `above` is destroyed at the end of the test, because the panel was given
    // its address.
    FPanel.Controls.Remove(&above);
}

TEST_F(AlphaButtonTest, CaptionMarginsAndPush) {
    Button.Font = TFont(L"Tahoma", 11, clBlack);
    Button.SetCaption(L"Documents");
    Button.SetCaptionAlign(TAlphaCaptionAlign::Left);
    Button.SetEdgeMargins({10, 0, 0, 0});
    // The result is ignored; painting only records LastCaptionRect.
    Painted();
    const RECT normal = Button.LastCaptionRect();
    EXPECT_EQ(10, normal.left);
    Mouse(WM_LBUTTONDOWN, 50, 50, MK_LBUTTON);
    Painted();
    const RECT pushed = Button.LastCaptionRect();
    // While the button is held down, the caption moves one pixel right and one down.
    EXPECT_EQ(11, pushed.left);
    EXPECT_EQ(normal.top + 1, pushed.top);
    Button.PushCaption = false;
    Painted();
    EXPECT_EQ(10, Button.LastCaptionRect().left);
    Mouse(WM_LBUTTONUP, 50, 50);

    Button.SetCaptionAlign(TAlphaCaptionAlign::Right);
    Button.SetEdgeMargins({0, 0, 6, 0});
    Painted();
    // Right-aligned, the caption ends at the width minus the 6-pixel right margin: 120 - 6 = 114.
    EXPECT_EQ(Button.Width() - 6, Button.LastCaptionRect().right);
}

// Counts pixels of a colour family in the button's painting on white.
struct TColourCount {
    // Red and Blue count strongly tinted pixels, Coloured counts any pixel that is not grey, and
    // Grey counts grey pixels darker than 200, which leaves out the white background.
    int Red = 0, Blue = 0, Coloured = 0, Grey = 0;
};
TColourCount PaintCaption(TAlphaButton& button) {
    TDib dib(button.Width(), button.Height(), RGB(255, 255, 255));
    button.Paint(dib.DC);
    TColourCount count;
    for (int y = 0; y < dib.H; ++y)
        for (int x = 0; x < dib.W; ++x) {
            const COLORREF c = dib.At(x, y);
            const int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
            if (r > 200 && g < 80 && b < 80) ++count.Red;
            if (b > 200 && r < 80 && g < 80) ++count.Blue;
            // A pixel counts as grey only when it is not coloured.
            if (r != g || g != b) ++count.Coloured;
            else if (r < 200) ++count.Grey;
        }
    return count;
}

TEST_F(AlphaButtonTest, DisabledCaptionUsesTheDisabledColourWithoutShadow) {
    // Without pictures only the caption paints: red text with a blue border.
    Button.SetImageName(L"");
    Button.SetImageNameHot(L"");
    Button.Font = TFont(L"Tahoma", 20, RGB(255, 0, 0), true);
    Button.SetCaption(L"MMMM");
    Button.SetCaptionBorder(RGB(0, 0, 255));
    for (bool direct : {false, true}) {
        Button.TextTransparent = direct;
        Button.SetEnabled(true);
        TColourCount enabled = PaintCaption(Button);
        EXPECT_GT(enabled.Red, 10) << direct;
        EXPECT_GT(enabled.Blue, 3) << direct;
        Button.SetEnabled(false);
        TColourCount disabled = PaintCaption(Button);
        // Disabled, no pixel keeps any colour, neither the red text nor the blue border; only grey
        // text remains.
        EXPECT_EQ(0, disabled.Coloured) << direct;
        EXPECT_GT(disabled.Grey, 10) << direct;
    }
}

} // namespace

// The box repaints at a focus change only when that shows something new: a selection. (The
// themed edit box of Wine's common controls repaints all of itself whenever it gets the focus.)
TEST(ButtonedEditTest, FocusRepaintsOnlyASelection) {
    // The visible, foreground top window lets focus move between windows during the test.
    HWND top =
        ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 300, 100, nullptr, nullptr, nullptr, nullptr);
    ::SetForegroundWindow(top);
    TPanel panel;
    ASSERT_TRUE(panel.Create(top, 0, 0, 300, 40));
    struct TCase {
        bool Selected, Pending;
    };
    for (const TCase c : {TCase{false, false}, TCase{true, false}, TCase{false, true}}) {
        ::SetFocus(top);
        TButtonedEdit box;
        ASSERT_TRUE(box.Create(panel.Handle(), 10, 10, 200, 21));
        box.SetText(L"some text");
        ::SendMessageW(box.Handle(), EM_SETSEL, 0, c.Selected ? -1 : 0);
        ::RedrawWindow(top, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        ASSERT_FALSE(::GetUpdateRect(box.Handle(), nullptr, FALSE));
        // Something to paint already is kept for the paint.
        if (c.Pending) ::InvalidateRect(box.Handle(), nullptr, FALSE);
        box.SetFocus();
        ASSERT_EQ(box.Handle(), ::GetFocus());
        // A focus change leaves something to paint exactly when there is a selection or a paint
        // was already pending.
        EXPECT_EQ(c.Selected || c.Pending, ::GetUpdateRect(box.Handle(), nullptr, FALSE) != FALSE)
            << c.Selected << c.Pending;
    }
    // The panel's window goes first, then the top window that parents it.
    panel.DestroyHandle();
    ::DestroyWindow(top);
}
