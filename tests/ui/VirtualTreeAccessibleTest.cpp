// The owner-drawn tree read as a screen reader reads it, through the tree window's WM_GETOBJECT:
// rows by name, role, state, default action and place; the status before the rows; the default
// action run after the reader's call; the keyboard focus shown and announced.
#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/VirtualDrawTree.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include "UITestUtil.h"

#include <oleacc.h>

#include <memory>
#include <string>
#include <vector>

using namespace qmo;

namespace {

// Passed to AccessibleObjectFromWindow as the interface to return, matching the IAccessible
// pointer the fixture holds.
const IID kIID_IAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

// Wraps a child id as a VT_I4 VARIANT: CHILDID_SELF names the tree itself, and 1 and up name its
// children in order.
VARIANT Child(long id) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = id;
    return v;
}

// Calls any BSTR getter of IAccessible through a member pointer; a result other than S_OK, S_FALSE
// included, or a null string reads as (none), and the text is copied using SysStringLen before the
// string is freed.
std::wstring Text(IAccessible* object, long id, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, BSTR*)) {
    BSTR text = nullptr;
    if ((object->*get)(Child(id), &text) != S_OK || !text) return L"(none)";
    std::wstring result(text, ::SysStringLen(text));
    ::SysFreeString(text);
    return result;
}

// Returns -1 when the getter fails or does not give a VT_I4, so a missing role or state shows up
// as a mismatch.
long Number(IAccessible* object, long id, HRESULT (STDMETHODCALLTYPE IAccessible::*get)(VARIANT, VARIANT*)) {
    VARIANT v;
    ::VariantInit(&v);
    if (FAILED((object->*get)(Child(id), &v)) || v.vt != VT_I4) return -1;
    return v.lVal;
}

class VirtualTreeAccessibleTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<TForm>(L"TQuilmoTreeReaderHost");
        host->SetBounds(80, 80, 320, 280);
        host->Show();
        tree = std::make_unique<TVirtualDrawTree>();
        tree->SetDefaultNodeHeight(20);
        ASSERT_TRUE(tree->CreateIn(host->Handle(), 0, 0, 250, 200));
        // The tree answers as an outline named Programs, and its row names come from OnGetText.
        tree->AccessibleRole = ROLE_SYSTEM_OUTLINE;
        tree->AccessibleName = L"Programs";
        tree->OnGetText = [](PVirtualNode node) {
            const auto* name = TVirtualDrawTree::GetNodeData<std::wstring>(node);
            return name ? *name : std::wstring();
        };
        // "Tools" is a folder whose entries are not loaded yet.
        tree->OnGetExpandable = [](PVirtualNode node) {
            const auto* name = TVirtualDrawTree::GetNodeData<std::wstring>(node);
            return name && (*name == L"Tools" || *name == L"Games");
        };
        tree->OnNodeClick = [this](PVirtualNode node, POINT) { clicked.push_back(node); };
        alpha = tree->AddChild(nullptr, std::wstring(L"alpha"));
        tools = tree->AddChild(nullptr, std::wstring(L"Tools"));
        games = tree->AddChild(nullptr, std::wstring(L"Games"));
        chess = tree->AddChild(games, std::wstring(L"Chess"));
        // AccessibleObjectFromWindow with OBJID_CLIENT asks the tree window, through WM_GETOBJECT,
        // for its accessible object.
        ASSERT_TRUE(SUCCEEDED(::AccessibleObjectFromWindow(tree->Handle(), static_cast<DWORD>(OBJID_CLIENT),
                                                           kIID_IAccessible, object.PutVoid())));
    }
    void TearDown() override {
        // The accessible object is released before the window it describes is destroyed.
        object.Reset();
        tree.reset();
        host.reset();
        Application.Shutdown();
    }

    std::unique_ptr<TForm> host;
    std::unique_ptr<TVirtualDrawTree> tree;
    qmo::TComPtr<IAccessible> object;
    PVirtualNode alpha = nullptr, tools = nullptr, games = nullptr, chess = nullptr;
    std::vector<PVirtualNode> clicked;
};

TEST_F(VirtualTreeAccessibleTest, RowsAreReadWithNameRoleStateActionAndPlace) {
    EXPECT_EQ(L"Programs", Text(object.Get(), CHILDID_SELF, &IAccessible::get_accName));
    EXPECT_EQ(ROLE_SYSTEM_OUTLINE, Number(object.Get(), CHILDID_SELF, &IAccessible::get_accRole));
    long count = 0;
    ASSERT_EQ(S_OK, object->get_accChildCount(&count));
    EXPECT_EQ(3, count); // the shown rows; Chess lies in a closed folder

    struct TRow {
        long Id;
        const wchar_t* Name;
        const wchar_t* Action;
        long State;
    };
    // alpha is neither collapsed nor expanded and reads Open, while Tools and Games, expandable
    // but closed, read Expand and collapsed.
    const TRow rows[] = {{1, L"alpha", L"Open", 0},
                         {2, L"Tools", L"Expand", STATE_SYSTEM_COLLAPSED},
                         {3, L"Games", L"Expand", STATE_SYSTEM_COLLAPSED}};
    for (const TRow& row : rows) {
        EXPECT_EQ(row.Name, Text(object.Get(), row.Id, &IAccessible::get_accName));
        EXPECT_EQ(row.Action, Text(object.Get(), row.Id, &IAccessible::get_accDefaultAction)) << row.Name;
        EXPECT_EQ(ROLE_SYSTEM_OUTLINEITEM, Number(object.Get(), row.Id, &IAccessible::get_accRole));
        const long state = Number(object.Get(), row.Id, &IAccessible::get_accState);
        EXPECT_EQ(row.State, state & (STATE_SYSTEM_COLLAPSED | STATE_SYSTEM_EXPANDED)) << row.Name;
        // Nothing is focused yet, so no row is selected.
        EXPECT_FALSE(state & STATE_SYSTEM_SELECTED) << row.Name;
    }

    // Opening Games shows Chess as id 4, and focusing Chess selects it.
    tree->SetExpanded(games, true);
    tree->SetFocusedNode(chess);
    ASSERT_EQ(S_OK, object->get_accChildCount(&count));
    EXPECT_EQ(4, count);
    // Games, now open, offers Collapse.
    EXPECT_EQ(L"Collapse", Text(object.Get(), 3, &IAccessible::get_accDefaultAction));
    EXPECT_EQ(L"Chess", Text(object.Get(), 4, &IAccessible::get_accName));
    EXPECT_EQ(L"1", Text(object.Get(), 4, &IAccessible::get_accValue)); // its depth
    EXPECT_TRUE(Number(object.Get(), 4, &IAccessible::get_accState) & STATE_SYSTEM_SELECTED);
    VARIANT selection;
    ASSERT_EQ(S_OK, object->get_accSelection(&selection));
    EXPECT_EQ(4, selection.lVal);

    // The place is the row's, on the screen; a hit test there finds it.
    long l = 0, t = 0, w = 0, h = 0;
    // The location is in screen coordinates: the row's client rectangle is mapped to the screen as
    // two POINTs, one per corner, and its height is the default row height of 20.
    ASSERT_EQ(S_OK, object->accLocation(&l, &t, &w, &h, Child(4)));
    RECT row = tree->GetDisplayRect(chess);
    ::MapWindowPoints(tree->Handle(), nullptr, reinterpret_cast<POINT*>(&row), 2);
    EXPECT_EQ(row.left, l);
    EXPECT_EQ(row.top, t);
    EXPECT_EQ(row.right - row.left, w);
    EXPECT_EQ(20, h);
    VARIANT hit;
    // A hit test at the middle of the row finds id 4 again.
    ASSERT_EQ(S_OK, object->accHitTest(l + w / 2, t + h / 2, &hit));
    EXPECT_EQ(4, hit.lVal);
}

TEST_F(VirtualTreeAccessibleTest, TheDefaultActionClicksTheRowAfterTheReadersCall) {
    // The call returns before the click happens: clicked is still empty, and the click arrives
    // only once the queue is pumped.
    ASSERT_EQ(S_OK, object->accDoDefaultAction(Child(2)));
    EXPECT_TRUE(clicked.empty());
    ASSERT_TRUE(uitest::PumpUntil([this] { return !clicked.empty(); }, 2000));
    EXPECT_EQ(tools, clicked.front());
    // Id 9 is past the three rows, so the call is rejected.
    EXPECT_EQ(E_INVALIDARG, object->accDoDefaultAction(Child(9)));
}

TEST_F(VirtualTreeAccessibleTest, TheStatusComesBeforeTheRowsAsAnAlert) {
    // A non-empty status becomes child 1 with the alert role, and the rows move up by one, so
    // alpha is now 2.
    tree->SetAccessibleStatus(L"No items found.");
    long count = 0;
    ASSERT_EQ(S_OK, object->get_accChildCount(&count));
    EXPECT_EQ(4, count);
    EXPECT_EQ(L"No items found.", Text(object.Get(), 1, &IAccessible::get_accName));
    EXPECT_EQ(ROLE_SYSTEM_ALERT, Number(object.Get(), 1, &IAccessible::get_accRole));
    EXPECT_EQ(L"alpha", Text(object.Get(), 2, &IAccessible::get_accName));
    // An empty status removes the extra child.
    tree->SetAccessibleStatus(L"");
    ASSERT_EQ(S_OK, object->get_accChildCount(&count));
    EXPECT_EQ(3, count);
}

TEST_F(VirtualTreeAccessibleTest, AOneRowButtonIsReadAsAPushButton) {
    // As a push button the tree has no children and speaks for its first row: it gives that row's
    // name and the Press action, and pressing it clicks alpha.
    tree->AccessibleRole = ROLE_SYSTEM_PUSHBUTTON;
    long count = -1;
    ASSERT_EQ(S_OK, object->get_accChildCount(&count));
    EXPECT_EQ(0, count);
    EXPECT_EQ(L"alpha", Text(object.Get(), CHILDID_SELF, &IAccessible::get_accName));
    EXPECT_EQ(L"Press", Text(object.Get(), CHILDID_SELF, &IAccessible::get_accDefaultAction));
    ASSERT_EQ(S_OK, object->accDoDefaultAction(Child(CHILDID_SELF)));
    ASSERT_TRUE(uitest::PumpUntil([this] { return !clicked.empty(); }, 2000));
    EXPECT_EQ(alpha, clicked.front());
}

// Focus by keyboard selects the first row and shows it in the hot colours; focus by a click
// does not.
TEST_F(VirtualTreeAccessibleTest, TheKeyboardFocusIsShownAndReported) {
    ::SetFocus(tree->Handle());
    // Focus given without a click lands on the first row, which is then both focused and selected,
    // and get_accFocus reports it as 1.
    EXPECT_EQ(alpha, tree->FocusedNode());
    const long state = Number(object.Get(), 1, &IAccessible::get_accState);
    EXPECT_EQ(STATE_SYSTEM_FOCUSED | STATE_SYSTEM_SELECTED, state & (STATE_SYSTEM_FOCUSED | STATE_SYSTEM_SELECTED));
    VARIANT focus;
    ASSERT_EQ(S_OK, object->get_accFocus(&focus));
    EXPECT_EQ(1, focus.lVal);
    ::UpdateWindow(tree->Handle());
    // After the forced paint, the window's pixels show the hot border at the corner and the hot
    // fill inside the first row.
    qmo::TWindowDC dc(tree->Handle());
    EXPECT_EQ(tree->Colors.HotBorder, ::GetPixel(dc.Get(), 0, 0));
    EXPECT_EQ(tree->Colors.Hot, ::GetPixel(dc.Get(), 100, 10));

    ::SetFocus(host->Handle());
    ::UpdateWindow(tree->Handle());
    // Once the focus has moved to the host, the repainted corner no longer has the hot border.
    EXPECT_NE(tree->Colors.HotBorder, ::GetPixel(dc.Get(), 0, 0));
}

} // namespace
