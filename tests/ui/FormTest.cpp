/*
 * Checks TForm behaviour through the TTestForm subclass on real windows: the class name and
 * caption the subclass supplies, ownership by the hidden application window when there is no main
 * form, what each action chosen in OnClose does to the window and the object, that an exception
 * thrown in a message handler is reported rather than escaping, and that the OnPaint routine also
 * answers WM_PRINTCLIENT. Each test resets the application in TearDown, so forms and state from
 * one test do not reach the next.
 */
#include "ui/Application.h"
#include "ui/Form.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include "TestForm.h"
#include "UITestUtil.h"

#include <memory>

using namespace qmo;

namespace {

using uitest::TTestForm;

class FormTest : public ::testing::Test {
protected:
    // Shutdown frees the forms the application still holds, so each test starts again from a fresh
    // application state.
    void TearDown() override { Application.Shutdown(); }
};

TEST_F(FormTest, WindowHasTheClassAndTextTheSubclassGives) {
    TTestForm form(L"TQuilmoTestForm", L"QuilmoTestFormText");
    ASSERT_TRUE(form.CreateHandle());
    // FindWindowW matches on class and title together, so finding this handle shows that both
    // names reached the created window.
    EXPECT_EQ(form.Handle(), ::FindWindowW(L"TQuilmoTestForm", L"QuilmoTestFormText"));
    wchar_t name[64] = {};
    ::GetClassNameW(form.Handle(), name, 64);
    EXPECT_STREQ(L"TQuilmoTestForm", name);
    EXPECT_EQ(L"QuilmoTestFormText", form.Caption());
    EXPECT_FALSE(form.Visible());
    // No main form: owned by the hidden application window, so no taskbar button when shown.
    EXPECT_EQ(Application.Handle(), ::GetWindow(form.Handle(), GW_OWNER));

    // The new caption must reach the live window text, since a search by the new title returns the
    // same handle.
    form.SetCaption(L"Renamed");
    EXPECT_EQ(form.Handle(), ::FindWindowW(L"TQuilmoTestForm", L"Renamed"));
}

TEST_F(FormTest, CloseDoesWhatOnCloseChooses) {
    struct Case {
        TCloseAction action;
        bool visibleAfter;
    };
    // Hide must leave the window hidden and None must leave it showing; in neither case may the
    // window be destroyed or the object deleted.
    for (const Case& c : {Case{TCloseAction::Hide, false}, Case{TCloseAction::None, true}}) {
        bool deleted = false;
        TTestForm form(L"TQuilmoTestForm", L"Closing", &deleted);
        form.OnClose = [&](TCloseAction& action) { action = c.action; };
        form.Show();
        ASSERT_TRUE(form.Visible());
        ::SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
        EXPECT_EQ(c.visibleAfter, form.Visible()) << static_cast<int>(c.action);
        EXPECT_TRUE(::IsWindow(form.Handle()));
        // Pumping for 50 ms lets any deletion carried out later from the queue happen before
        // deleted is checked.
        uitest::PumpUntil([] { return false; }, 50);
        EXPECT_FALSE(deleted);
    }
}

TEST_F(FormTest, FreeOnCloseDestroysTheWindowThenDeletesTheObject) {
    bool deleted = false;
    bool destroyedWhileAlive = false;
    // Allocated with new and never deleted by the test, because the Free action ends with the
    // object itself deleted.
    auto* form = new TTestForm(L"TQuilmoTestForm", L"FreeOnClose", &deleted);
    form->OnClose = [](TCloseAction& action) { action = TCloseAction::Free; };
    // OnDestroy records whether the object was still alive, which shows the window is destroyed
    // before the object is deleted.
    form->OnDestroy = [&] { destroyedWhileAlive = !deleted; };
    form->Show();
    HWND wnd = form->Handle();
    ::PostMessageW(wnd, WM_CLOSE, 0, 0);
    ASSERT_TRUE(uitest::PumpUntil([&] { return deleted; }));
    EXPECT_TRUE(destroyedWhileAlive);
    EXPECT_FALSE(::IsWindow(wnd));
}

TEST_F(FormTest, ExceptionInAHandlerIsReportedAndTheWindowGoesOn) {
    uitest::ReportedExceptions().clear();
    TTestForm form(L"TQuilmoTestForm", L"Throwing");
    ASSERT_TRUE(form.CreateHandle());
    // The message must still return 0, and the exception must be reported exactly once with its
    // text.
    EXPECT_EQ(0, ::SendMessageW(form.Handle(), uitest::WM_TEST_THROW, 0, 0));
    ASSERT_EQ(1u, uitest::ReportedExceptions().size());
    EXPECT_EQ(L"handler failed", uitest::ReportedExceptions()[0]);
    EXPECT_EQ(L"Throwing", form.Caption());
}

TEST_F(FormTest, OnePaintRoutineServesPrintClient) {
    TTestForm form(L"TQuilmoTestForm", L"Painting");
    form.SetBounds(0, 0, 200, 150);
    HDC seenDC = nullptr;
    RECT seenRect{};
    form.OnPaint = [&](HDC dc, const RECT& rect) {
        seenDC = dc;
        seenRect = rect;
        ::SetPixel(dc, 1, 1, RGB(255, 0, 0));
    };
    ASSERT_TRUE(form.CreateHandle());
    // A 16x16 32-bit bitmap selected into a memory DC gives WM_PRINTCLIENT a surface other than
    // the window.
    qmo::TMemoryDC dc(::CreateCompatibleDC(nullptr));
    qmo::TGdiBitmap bitmap(::CreateBitmap(16, 16, 1, 32, nullptr));
    qmo::TSelectObject select(dc.Get(), bitmap.Get());
    ::SendMessageW(form.Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(dc.Get()), PRF_CLIENT);
    EXPECT_EQ(dc.Get(), seenDC);
    RECT client{};
    ::GetClientRect(form.Handle(), &client);
    EXPECT_TRUE(::EqualRect(&client, &seenRect));
    // Reading the red pixel back from the memory DC shows OnPaint drew on the DC passed in wParam.
    EXPECT_EQ(RGB(255, 0, 0), ::GetPixel(dc.Get(), 1, 1));
}

} // namespace
