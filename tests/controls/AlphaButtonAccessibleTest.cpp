// A graphic button for the keyboard and for readers: the keyboard focus its host keeps for it
// shows as the hot picture, and readers get a push button at the button's place.
#include "controls/AlphaBitmapList.h"
#include "controls/AlphaButton.h"
#include "controls/Panel.h"
#include "support/MessagePump.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include <oleacc.h>

#include <memory>
#include <string>
#include <vector>

using namespace qmo;

namespace {

// Builds the VARIANT that addresses the object itself rather than one of its children, as every
// IAccessible call in these tests needs; VT_I4 with CHILDID_SELF.
VARIANT Self() {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = CHILDID_SELF;
    return v;
}

// Gives "(none)" when get_accName fails or hands back no string, so a missing name shows in the
// failure text instead of crashing; the BSTR is copied by its own length and then freed.
std::wstring NameOf(IAccessible* object) {
    BSTR name = nullptr;
    if (FAILED(object->get_accName(Self(), &name)) || !name) return L"(none)";
    std::wstring text(name, ::SysStringLen(name));
    ::SysFreeString(name);
    return text;
}

// The button sits in a panel inside a popup STATIC window, with two 4x4 pictures whose names alone
// tell the painted state apart.
class AlphaButtonAccessibleTest : public ::testing::Test {
protected:
    void SetUp() override {
        FTop = ::CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
        ASSERT_TRUE(FPanel.Create(FTop, 0, 0, 300, 200));
        for (const wchar_t* name : {L"NORMAL", L"HOT"}) {
            TAlphaBitmapImage* item = List.Images.Add();
            item->SetName(name);
            // 4 * 4 pixels of 4 bytes each, every byte 255: 64 bytes of opaque white.
            item->SetPixels(4, 4, std::vector<uint8_t>(4 * 4 * 4, 255));
        }
        Button.SetBounds(20, 30, 120, 40);
        Button.SetImageList(&List);
        Button.SetImageName(L"NORMAL");
        Button.SetImageNameHot(L"HOT");
        Button.SetCaption(L"Documents");
        Button.OnClick = [this] { ++Clicks; };
        FPanel.Controls.Add(&Button);
    }
    void TearDown() override {
        FPanel.Controls.Remove(&Button);
        FPanel.DestroyHandle();
        ::DestroyWindow(FTop);
    }
    std::wstring Painted() {
        qmo::TMemoryDC dc(::CreateCompatibleDC(nullptr));
        Button.Paint(dc.Get());
        return Button.CurrentImage();
    }

    HWND FTop = nullptr;
    TPanel FPanel;
    TAlphaBitmapList List;
    TAlphaButton Button;
    int Clicks = 0;
};

TEST_F(AlphaButtonAccessibleTest, KeyboardFocusLooksHot) {
    EXPECT_EQ(L"NORMAL", Painted());
    Button.SetFocused(true);
    EXPECT_EQ(L"HOT", Painted());
    Button.SetFocused(false);
    EXPECT_EQ(L"NORMAL", Painted());
}

// The top window is shown without being activated, so the button is on screen while the reader
// asks for its place and action.
TEST_F(AlphaButtonAccessibleTest, ReadersSeeAPushButtonThatClicksAfterTheirCall) {
    ::ShowWindow(FTop, SW_SHOWNA);
    qmo::TComPtr<IAccessible> object = qmo::TComPtr<IAccessible>::Attach(Button.Accessible());
    EXPECT_EQ(L"Documents", NameOf(object.Get()));
    // The accessible name takes the place of the caption, and the object already held reports it
    // at the next call.
    Button.AccessibleName = L"Shut down options";
    EXPECT_EQ(L"Shut down options", NameOf(object.Get()));
    VARIANT role;
    ASSERT_EQ(S_OK, object->get_accRole(Self(), &role));
    EXPECT_EQ(ROLE_SYSTEM_PUSHBUTTON, role.lVal);
    BSTR action = nullptr;
    ASSERT_EQ(S_OK, object->get_accDefaultAction(Self(), &action));
    EXPECT_STREQ(L"Press", action);
    ::SysFreeString(action);
    long l = 0, t = 0, w = 0, h = 0;
    ASSERT_EQ(S_OK, object->accLocation(&l, &t, &w, &h, Self()));
    // The expected place is the button's bounds, 20,30 in the panel's client area, turned into
    // screen coordinates; the size stays 120 x 40.
    POINT origin{20, 30};
    ::ClientToScreen(FPanel.Handle(), &origin);
    EXPECT_EQ(origin.x, l);
    EXPECT_EQ(origin.y, t);
    EXPECT_EQ(120, w);
    EXPECT_EQ(40, h);

    ASSERT_EQ(S_OK, object->accDoDefaultAction(Self()));
    EXPECT_EQ(0, Clicks); // not inside the reader's call
    // The click comes only once messages are pumped; PumpUntil pumps for up to 2000 ms until one
    // click is counted.
    EXPECT_TRUE(testsupport::PumpUntil([this] { return Clicks == 1; }, 2000));

    // Once hidden, the button reports itself invisible and refuses its default action.
    Button.SetVisible(false);
    VARIANT state;
    ASSERT_EQ(S_OK, object->get_accState(Self(), &state));
    EXPECT_TRUE(state.lVal & STATE_SYSTEM_INVISIBLE);
    EXPECT_EQ(DISP_E_MEMBERNOTFOUND, object->accDoDefaultAction(Self()));
}

// A reader may hold the object longer than the button lives.
TEST(AlphaButtonAccessibleLifeTest, AnObjectOutlivingItsButtonIsDisconnected) {
    auto button = std::make_unique<TAlphaButton>();
    button->SetCaption(L"Music");
    qmo::TComPtr<IAccessible> object = qmo::TComPtr<IAccessible>::Attach(button->Accessible());
    EXPECT_EQ(L"Music", NameOf(object.Get()));
    // The COM reference keeps the object alive after the button is gone, and each call on it then
    // answers CO_E_OBJNOTCONNECTED.
    button.reset();
    BSTR name = nullptr;
    EXPECT_EQ(CO_E_OBJNOTCONNECTED, object->get_accName(Self(), &name));
    EXPECT_EQ(CO_E_OBJNOTCONNECTED, object->accDoDefaultAction(Self()));
}

} // namespace
