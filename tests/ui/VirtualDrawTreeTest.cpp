/*
 * Tests drive TVirtualDrawTree inside a real, shown host window by sending or posting window
 * messages, then check its state, the owner callbacks it calls and the pixels it paints. SetUp
 * gives every test a fresh host and a tree created at 250 by 200 in the host's client area, with
 * rows kRow pixels high. TearDown destroys the tree before the host and then shuts the application
 * down. Most tests store a std::wstring as each row's node data, so the helpers can turn nodes
 * back into names, list visible rows or siblings, and find a row's centre in client or screen
 * coordinates. Render captures one paint through WM_PRINTCLIENT into a memory bitmap so the tests
 * can read pixels from it.
 */
#include "ui/Application.h"
#include "ui/Form.h"
#include "ui/VirtualDrawTree.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include "UITestUtil.h"

#include <shlwapi.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace qmo;

namespace {

// A host window that records the context-menu requests passed on to it.
class THostForm : public TForm {
public:
    explicit THostForm(const wchar_t* caption) : TForm(L"TQuilmoTreeHost") { SetCaption(caption); }
    // The window is destroyed here rather than left to TForm's destructor, because by then the
    // object is a plain TForm and messages sent during destruction would no longer reach this
    // WndProc override.
    ~THostForm() override { DestroyHandle(); }
    // Counts WM_CONTEXTMENU messages that reached the host; the context-menu test expects it to
    // grow only when the tree's hook leaves its ask flag set.
    int ContextMenus = 0;

protected:
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        if (msg == WM_CONTEXTMENU) {
            // The message is counted and answered with 0, so TForm's default handling does not run
            // for it.
            ++ContextMenus;
            return 0;
        }
        return TForm::WndProc(msg, wParam, lParam);
    }
};

// Default row height in pixels; vertical positions in the tests are sums of it, e.g. the third row
// of default height starts at 2 * kRow = 40.
const int kRow = 20;

class VirtualDrawTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        host = std::make_unique<THostForm>(L"TreeHost");
        host->SetBounds(60, 60, 320, 280);
        // The host is shown before the tree is created in it, so the tree is a visible window that
        // can paint and take focus.
        host->Show();
        tree = std::make_unique<TVirtualDrawTree>();
        tree->SetDefaultNodeHeight(kRow);
        // An ASSERT in SetUp ends the test early if the tree window cannot be created; the 250 by
        // 200 size matches the bitmap Render paints into.
        ASSERT_TRUE(tree->CreateIn(host->Handle(), 0, 0, 250, 200));
    }
    void TearDown() override {
        // The tree, a child of the host window, is destroyed first, while its parent still exists.
        tree.reset();
        host.reset();
        Application.Shutdown();
    }

    // Adds a row under parent, or a root row when parent is nullptr, and stores the name as the
    // node's data so Name can read it back.
    PVirtualNode Add(PVirtualNode parent, const std::wstring& name) { return tree->AddChild(parent, name); }
    static std::wstring Name(PVirtualNode node) {
        auto* name = TVirtualDrawTree::GetNodeData<std::wstring>(node);
        // GetNodeData yields nullptr when the node holds no std::wstring; that case is shown as
        // (none).
        return name ? *name : L"(none)";
    }
    std::vector<std::wstring> VisibleNames() {
        std::vector<std::wstring> names;
        // Follows visible order, so the children of a collapsed row are skipped.
        for (PVirtualNode n = tree->GetFirstVisible(); n; n = tree->GetNextVisible(n)) names.push_back(Name(n));
        return names;
    }
    static std::vector<std::wstring> ChildNames(PVirtualNode first) {
        std::vector<std::wstring> names;
        // Walks one level only, following sibling links without entering children.
        for (PVirtualNode n = first; n; n = TVirtualDrawTree::NextSibling(n)) names.push_back(Name(n));
        return names;
    }
    // Packs the centre of the row's display rectangle, in client coordinates, the way mouse
    // messages carry it; a rectangle from (0,20) to (250,40) gives (125, 30).
    LPARAM Centre(PVirtualNode node) {
        RECT r = tree->GetDisplayRect(node);
        return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    POINT ScreenCentre(PVirtualNode node) {
        LPARAM lp = Centre(node);
        // LOWORD and HIWORD unpack the packed point again before it is converted to screen
        // coordinates.
        POINT pt{LOWORD(lp), HIWORD(lp)};
        ::ClientToScreen(tree->Handle(), &pt);
        return pt;
    }
    // SendMessageW returns only after the tree has handled the key, so the caller can check focus
    // right away; an lParam of 1 is a repeat count of one.
    void Key(WORD vk) { ::SendMessageW(tree->Handle(), WM_KEYDOWN, vk, 1); }
    // Both button messages are posted so they arrive in order through the queue, and the queue is
    // then pumped so the tree handles them before the caller's checks.
    void Click(LPARAM down, LPARAM up) {
        ::PostMessageW(tree->Handle(), WM_LBUTTONDOWN, MK_LBUTTON, down);
        ::PostMessageW(tree->Handle(), WM_LBUTTONUP, 0, up);
        // The predicate never holds, so the pump runs for its whole time limit.
        uitest::PumpUntil([] { return false; }, 50);
    }
    void PumpPending() {
        // Lets posted and paint messages queued by earlier calls run before the test checks the
        // result.
        uitest::PumpUntil([] { return false; }, 30);
    }

    // Renders the tree as it paints itself, through WM_PRINTCLIENT into a 32-bit bitmap.
    struct TRender {
        qmo::TMemoryDC dc;
        qmo::TGdiBitmap bitmap;
        HGDIOBJ old = nullptr;
        // Puts back the object that was first selected into the DC; the bitmap member is destroyed
        // before the DC member, and it must no longer be selected into the DC by then.
        ~TRender() {
            if (old) ::SelectObject(dc.Get(), old);
        }
        COLORREF Pixel(int x, int y) const { return ::GetPixel(dc.Get(), x, y); }
    };
    // The bitmap is made compatible with the screen and selected into a memory DC, and
    // WM_PRINTCLIENT with PRF_CLIENT has the tree paint its client area there; the message is
    // sent, so every paint callback has run by the time Render returns.
    std::unique_ptr<TRender> Render() {
        auto render = std::make_unique<TRender>();
        qmo::TWindowDC screen(nullptr);
        render->dc.Reset(::CreateCompatibleDC(screen.Get()));
        render->bitmap.Reset(::CreateCompatibleBitmap(screen.Get(), 250, 200));
        render->old = ::SelectObject(render->dc.Get(), render->bitmap.Get());
        ::SendMessageW(tree->Handle(), WM_PRINTCLIENT, reinterpret_cast<WPARAM>(render->dc.Get()), PRF_CLIENT);
        return render;
    }

    std::unique_ptr<THostForm> host;
    std::unique_ptr<TVirtualDrawTree> tree;
};

// Builds A with children A1 and A2, gives A2 a child A2a, then adds root B, with every row
// collapsed at first.
TEST_F(VirtualDrawTreeTest, ChildRowsShowInPlaceWithIndentAndTheirOwnHeights) {
    PVirtualNode a = Add(nullptr, L"A");
    PVirtualNode a1 = Add(a, L"A1");
    PVirtualNode a2 = Add(a, L"A2");
    Add(a2, L"A2a");
    PVirtualNode b = Add(nullptr, L"B");
    tree->SetIndent(16);

    // New rows start collapsed, so only the roots are visible.
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"B"}), VisibleNames());
    std::vector<std::wstring> all;
    // GetFirst and GetNext walk every node depth first, parents before children, whether or not
    // the parents are expanded.
    for (PVirtualNode n = tree->GetFirst(); n; n = tree->GetNext(n)) all.push_back(Name(n));
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"A1", L"A2", L"A2a", L"B"}), all);
    EXPECT_EQ(a, tree->GetParent(a1));
    EXPECT_EQ(nullptr, tree->GetParent(a));
    // Roots are level 0, so A2a, a child of A2, which is a child of root A, is at level 2.
    EXPECT_EQ(2, tree->GetNodeLevel(TVirtualDrawTree::FirstChild(a2)));

    tree->SetExpanded(a, true);
    // Expanding A shows A1 and A2 but not A2a, since A2 stays collapsed; A1 now spans y 20 to 59.
    tree->SetNodeHeight(a1, 40);
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"A1", L"A2", L"B"}), VisibleNames());
    // B starts after A (20), A1 (40) and A2 (20): 20 + 40 + 20 = 80.
    EXPECT_EQ(kRow + 40 + kRow, tree->GetDisplayRect(b).top);
    // Rows are half-open: y 59 is the last pixel of A1 and y 60 the first of A2, while y 100 is
    // just past B, so nothing is hit there.
    EXPECT_EQ(a1, tree->GetNodeAt(5, kRow + 39));
    EXPECT_EQ(a2, tree->GetNodeAt(5, kRow + 40));
    EXPECT_EQ(nullptr, tree->GetNodeAt(5, 3 * kRow + 40));

    // Each row is drawn by the owner on a DC whose origin is the row's corner; children indent.
    struct Drawn {
        std::wstring name;
        int originY;
        RECT content;
        RECT row;
    };
    std::vector<Drawn> drawn;
    bool afterPaintLast = false;
    // Each row records its canvas's viewport origin and rectangles and clears afterPaintLast, so
    // the flag ends true only if OnAfterPaint ran after the last row.
    tree->OnDrawNode = [&](const TVTPaintInfo& info) {
        POINT origin{};
        ::GetViewportOrgEx(info.Canvas, &origin);
        drawn.push_back({Name(info.Node), origin.y, info.ContentRect, info.RowRect});
        afterPaintLast = false;
    };
    // OnAfterPaint must receive the whole client rectangle, 250 pixels wide.
    tree->OnAfterPaint = [&](HDC, const RECT& client) { afterPaintLast = client.right == 250; };
    auto render = Render();
    // Four visible rows are drawn: A, A1, A2 and B.
    ASSERT_EQ(4u, drawn.size());
    EXPECT_TRUE(afterPaintLast);
    EXPECT_EQ(L"A1", drawn[1].name);
    // A1's canvas origin is its row top, 20, so its rectangles are row-local: its content starts
    // at indent 16 for level 1, and its row ends at its own height of 40 and spans the full width.
    EXPECT_EQ(kRow, drawn[1].originY);
    EXPECT_EQ(16, drawn[1].content.left);
    EXPECT_EQ(40, drawn[1].row.bottom);
    EXPECT_EQ(250, drawn[1].row.right);
    // B, at level 0, has no indent, and its origin is its row top, 80.
    EXPECT_EQ(0, drawn[3].content.left);
    EXPECT_EQ(kRow + 40 + kRow, drawn[3].originY);
}

TEST_F(VirtualDrawTreeTest, RowsAddedBetweenPaintsAreAllPainted) {
    // Rows arrive one by one, with a paint forced between two of them: every row still reaches
    // the screen by the time the queue is through.
    std::vector<std::wstring> painted;
    tree->OnDrawNode = [&](const TVTPaintInfo& info) { painted.push_back(Name(info.Node)); };
    Add(nullptr, L"A");
    // A is painted once the queue is pumped.
    PumpPending();
    // B is added, and UpdateWindow then forces a paint at once.
    Add(nullptr, L"B");
    ::UpdateWindow(tree->Handle());
    // Only paints after this point are recorded.
    painted.clear();
    for (int i = 0; i < 3; ++i) Add(nullptr, L"C" + std::to_wstring(i));
    PumpPending();
    // The list starts with A and B again: the paints after the three additions draw all five rows,
    // in order, and not only the new ones.
    EXPECT_EQ((std::vector<std::wstring>{L"A", L"B", L"C0", L"C1", L"C2"}), painted);
    // No part of the window is left waiting to be painted.
    EXPECT_FALSE(::GetUpdateRect(tree->Handle(), nullptr, FALSE));
}

TEST_F(VirtualDrawTreeTest, KeysMoveTheFocusAndExpandOrCollapse) {
    PVirtualNode a = Add(nullptr, L"A");
    Add(a, L"A1");
    Add(a, L"A2");
    Add(nullptr, L"B");
    Add(nullptr, L"C");
    // Each step sends one key and gives the expected focused row and whether A is then expanded;
    // the steps run in order, each starting from where the previous one left off.
    struct Step {
        WORD key;
        const wchar_t* focus;
        bool aExpanded;
    };
    // With A expanded the visible order is A, A1, A2, B, C, so Up from B lands on A2; once A
    // collapses it is A, B, C, so Down from A gives B.
    const Step steps[] = {
        {VK_DOWN, L"A", false}, // nothing focused: the first row
        {VK_RIGHT, L"A", true}, // expands
        {VK_RIGHT, L"A1", true}, // already expanded: to the first child
        {VK_DOWN, L"A2", true},  {VK_DOWN, L"B", true},
        {VK_UP, L"A2", true},    {VK_LEFT, L"A", true}, // a child without children: to its parent
        {VK_LEFT, L"A", false}, // collapses
        {VK_END, L"C", false},   {VK_HOME, L"A", false},
        {VK_DOWN, L"B", false},  {VK_RIGHT, L"B", false}, // no children: nothing
    };
    // The key code in each failure message names the step that went wrong.
    for (const Step& s : steps) {
        Key(s.key);
        EXPECT_EQ(s.focus, Name(tree->FocusedNode())) << "key " << s.key;
        EXPECT_EQ(s.aExpanded, tree->Expanded(a)) << "key " << s.key;
    }
}

TEST_F(VirtualDrawTreeTest, PageKeysMoveByAWindowfulAndKeepTheFocusInView) {
    // 30 rows of 20 pixels make 600 pixels of rows, more than the client area holds.
    for (int i = 0; i < 30; ++i) Add(nullptr, std::to_wstring(i));
    PumpPending();
    // The client height decides how far a page moves and how far the view can scroll.
    RECT client{};
    ::GetClientRect(tree->Handle(), &client);
    Key(VK_HOME);
    Key(VK_NEXT);
    // Page Down from row 0 moves by a windowful of rows: with a 200-pixel client, 200 / 20 = 10,
    // so row "10" gets the focus.
    EXPECT_EQ(std::to_wstring(client.bottom / kRow), Name(tree->FocusedNode()));
    Key(VK_PRIOR);
    EXPECT_EQ(L"0", Name(tree->FocusedNode()));
    Key(VK_END);
    EXPECT_EQ(L"29", Name(tree->FocusedNode()));
    // End scrolls just far enough to show the last row at the bottom, which is 600 - 200 = 400 for
    // a 200-pixel client.
    EXPECT_EQ(30 * kRow - client.bottom, tree->OffsetY());
    RECT last = tree->GetDisplayRect(tree->FocusedNode());
    EXPECT_EQ(client.bottom, last.bottom);
    Key(VK_HOME);
    // Home scrolls back to the top.
    EXPECT_EQ(0, tree->OffsetY());
}

TEST_F(VirtualDrawTreeTest, KeyActionHookRunsFirstAndMayLetTheDefaultContinue) {
    PVirtualNode folder = Add(nullptr, L"Folder");
    Add(nullptr, L"File");
    tree->SetFocusedNode(folder);
    std::vector<WORD> seen;
    bool blockDown = false;
    // The hook receives the key code by reference before the tree's own handling, and it can
    // cancel that handling by clearing doDefault.
    tree->OnKeyAction = [&](WORD& key, TShiftState, bool& doDefault) {
        seen.push_back(key);
        // Children loaded on demand: the default handling then expands what was just added.
        if (key == VK_RIGHT && tree->ChildCount(tree->FocusedNode()) == 0) Add(tree->FocusedNode(), L"Loaded");
        if (key == VK_DOWN && blockDown) doDefault = false;
    };
    // Folder has no children yet, so the hook adds Loaded first, and the default Right then
    // expands Folder while the focus stays on it.
    Key(VK_RIGHT);
    EXPECT_TRUE(tree->Expanded(folder));
    EXPECT_EQ(L"Folder", Name(tree->FocusedNode()));
    // Folder is already expanded, so Right moves the focus to its first child.
    Key(VK_RIGHT);
    EXPECT_EQ(L"Loaded", Name(tree->FocusedNode()));
    blockDown = true;
    // The hook clears doDefault for Down, so the focus stays on Loaded.
    Key(VK_DOWN);
    EXPECT_EQ(L"Loaded", Name(tree->FocusedNode()));
    Key(VK_RETURN);
    // Every key reaches the hook in the order sent, Return included.
    EXPECT_EQ((std::vector<WORD>{VK_RIGHT, VK_RIGHT, VK_DOWN, VK_RETURN}), seen);
}

TEST_F(VirtualDrawTreeTest, AClickSelectsTheWholeRowAndReportsIt) {
    Add(nullptr, L"A");
    PVirtualNode b = Add(nullptr, L"B");
    std::vector<std::wstring> clicks;
    tree->OnNodeClick = [&](PVirtualNode node, POINT) { clicks.push_back(Name(node)); };

    // The press at (240, 22) and the release at (3, 38) both lie inside row B, y 20 to 39, so the
    // click counts even though the x positions differ.
    Click(MAKELPARAM(240, kRow + 2), MAKELPARAM(3, kRow + 18)); // anywhere on the row
    EXPECT_EQ(std::vector<std::wstring>{L"B"}, clicks);
    EXPECT_EQ(b, tree->FocusedNode());
    // The click also gives the tree the keyboard focus.
    EXPECT_EQ(tree->Handle(), ::GetFocus());

    // A press and release on different rows report no click, but the press alone has already moved
    // the focus to A.
    Click(MAKELPARAM(5, 5), MAKELPARAM(5, kRow + 5)); // pressed on A, released on B
    // The two rows end at y 40, so y 150 hits no row: nothing is reported and the focus stays on
    // A.
    Click(MAKELPARAM(5, 150), MAKELPARAM(5, 150)); // below the rows
    EXPECT_EQ(std::vector<std::wstring>{L"B"}, clicks);
    EXPECT_EQ(L"A", Name(tree->FocusedNode()));
}

TEST_F(VirtualDrawTreeTest, HotRowFollowsTheMouseAndChoosesTheCursor) {
    PVirtualNode folder = Add(nullptr, L"Folder");
    PVirtualNode file = Add(nullptr, L"File.lnk");
    std::vector<std::pair<PVirtualNode, PVirtualNode>> changes;
    // Each change of hot row is recorded as (old, new), with nullptr standing for no row.
    tree->OnHotChange = [&](PVirtualNode from, PVirtualNode to) { changes.emplace_back(from, to); };
    HCURSOR hand = ::LoadCursorW(nullptr, IDC_HAND);
    HCURSOR arrow = ::LoadCursorW(nullptr, IDC_ARROW);
    // The owner may replace the cursor the tree is about to set; here only the row named File.lnk
    // gets the hand.
    tree->OnGetCursor = [&](HCURSOR& cursor) {
        if (tree->HotNode() && Name(tree->HotNode()) == L"File.lnk") cursor = hand;
    };
    // Sends WM_SETCURSOR the way the system would for a mouse move over the client area, and
    // returns the cursor the tree then set.
    auto setCursor = [&] {
        ::SendMessageW(tree->Handle(), WM_SETCURSOR, reinterpret_cast<WPARAM>(tree->Handle()),
                       MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        return ::GetCursor();
    };

    ::SendMessageW(tree->Handle(), WM_MOUSEMOVE, 0, Centre(file));
    EXPECT_EQ(file, tree->HotNode());
    EXPECT_EQ(hand, setCursor());
    ::SendMessageW(tree->Handle(), WM_MOUSEMOVE, 0, Centre(folder));
    EXPECT_EQ(folder, tree->HotNode());
    // Without the hook's change the tree sets the standard arrow.
    EXPECT_EQ(arrow, setCursor());
    ::SendMessageW(tree->Handle(), WM_MOUSELEAVE, 0, 0);
    // Leaving the window clears the hot row.
    EXPECT_EQ(nullptr, tree->HotNode());
    // Three changes arrive in order: none to File.lnk, File.lnk to Folder, then Folder to none.
    ASSERT_EQ(3u, changes.size());
    EXPECT_EQ(std::make_pair(PVirtualNode{}, file), changes[0]);
    EXPECT_EQ(std::make_pair(file, folder), changes[1]);
    EXPECT_EQ(std::make_pair(folder, PVirtualNode{}), changes[2]);
}

TEST_F(VirtualDrawTreeTest, SelectionIsInvisibleUnlessColouredAndTheHotRowIsMarked) {
    Add(nullptr, L"A");
    PVirtualNode b = Add(nullptr, L"B");
    PVirtualNode c = Add(nullptr, L"C");
    // B gets the focus and with it the selection, and the mouse move that follows makes C the hot
    // row.
    tree->SetFocusedNode(b);
    ::SendMessageW(tree->Handle(), WM_MOUSEMOVE, 0, Centre(c));
    const COLORREF window = ::GetSysColor(COLOR_WINDOW);
    {
        // This first render is freed at the end of its block, before the second one is made.
        auto render = Render();
        // Row B at y 30 paints like the window background, so with the default colours the
        // selection is not shown, while C at y 50 has the hot colour and A at y 10 stays plain.
        EXPECT_EQ(window, render->Pixel(100, kRow + 10)); // selected
        EXPECT_EQ(tree->Colors.Hot, render->Pixel(100, 2 * kRow + 10));
        EXPECT_EQ(window, render->Pixel(100, 10));
    }
    // Giving both selection colours a value makes the selected row visible, and turning HotTrack
    // off leaves row C plain.
    tree->Colors.UnfocusedSelection = tree->Colors.FocusedSelection = RGB(200, 0, 0);
    tree->HotTrack = false;
    auto render = Render();
    EXPECT_EQ(RGB(200, 0, 0), render->Pixel(100, kRow + 10));
    EXPECT_EQ(window, render->Pixel(100, 2 * kRow + 10));
}

TEST_F(VirtualDrawTreeTest, WheelAndScrollBarScrollWithinTheRows) {
    for (int i = 0; i < 30; ++i) Add(nullptr, std::to_wstring(i));
    PumpPending();
    // 600 pixels of rows in a shorter client area make the tree show a vertical scroll bar.
    EXPECT_TRUE(::GetWindowLongPtrW(tree->Handle(), GWL_STYLE) & WS_VSCROLL);
    RECT client{};
    ::GetClientRect(tree->Handle(), &client);
    // The largest offset puts the last row at the bottom, e.g. 600 - 200 = 400 for a 200-pixel
    // client.
    const int maxOffset = 30 * kRow - client.bottom;
    // One wheel notch scrolls by the user's wheel-lines setting, with 3 kept if the call fails;
    // the bounds below keep one notch, at most 9 * 20 = 180 pixels, within the scrolling range.
    UINT lines = 3;
    ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    ASSERT_GT(lines, 0u);
    ASSERT_LT(lines, 10u);

    // The wheel delta sits in the high word of wParam, and a negative value scrolls down.
    auto wheel = [&](int delta) {
        ::SendMessageW(tree->Handle(), WM_MOUSEWHEEL, MAKEWPARAM(0, delta), MAKELPARAM(100, 100));
    };
    wheel(-WHEEL_DELTA);
    // With 3 lines, one notch down scrolls 3 * 20 = 60 pixels and puts row "3" at the top.
    EXPECT_EQ(static_cast<int>(lines) * kRow, tree->OffsetY());
    EXPECT_EQ(std::to_wstring(lines), Name(tree->GetNodeAt(5, 1)));
    // Scrolling clamps at both ends: five notches up stop at 0, and fifty notches down stop at the
    // largest offset.
    wheel(5 * WHEEL_DELTA);
    EXPECT_EQ(0, tree->OffsetY());
    wheel(-50 * WHEEL_DELTA);
    EXPECT_EQ(maxOffset, tree->OffsetY());
    ::SendMessageW(tree->Handle(), WM_VSCROLL, SB_TOP, 0);
    EXPECT_EQ(0, tree->OffsetY());
    ::SendMessageW(tree->Handle(), WM_VSCROLL, SB_PAGEDOWN, 0);
    // A page down scrolls by the client height, and the scroll bar position follows the new
    // offset.
    EXPECT_EQ(client.bottom, tree->OffsetY());
    SCROLLINFO info{sizeof(info), SIF_POS};
    ::GetScrollInfo(tree->Handle(), SB_VERT, &info);
    EXPECT_EQ(client.bottom, info.nPos);

    // Without scroll bars the wheel still scrolls.
    tree->SetScrollBars(TScrollStyle::None);
    // Turning scroll bars off clears the window's WS_VSCROLL style.
    EXPECT_FALSE(::GetWindowLongPtrW(tree->Handle(), GWL_STYLE) & WS_VSCROLL);
    ::SendMessageW(tree->Handle(), WM_VSCROLL, SB_TOP, 0);
    // Starting from the top again, one notch down gives the same offset as it did with the bar.
    wheel(-WHEEL_DELTA);
    EXPECT_EQ(static_cast<int>(lines) * kRow, tree->OffsetY());

    // Rows that all fit: no bar even when allowed, nothing to scroll.
    tree->Clear();
    // A single 20-pixel row fits, so no bar appears even though a vertical bar is allowed, and the
    // wheel leaves the offset at 0.
    tree->SetScrollBars(TScrollStyle::Vertical);
    Add(nullptr, L"only");
    PumpPending();
    EXPECT_FALSE(::GetWindowLongPtrW(tree->Handle(), GWL_STYLE) & WS_VSCROLL);
    wheel(-WHEEL_DELTA);
    EXPECT_EQ(0, tree->OffsetY());
}

TEST_F(VirtualDrawTreeTest, SortIsStableAndUsesTheOwnersComparison) {
    // The sort compares key; seq holds the insertion order and is used to check that rows with
    // equal keys keep it.
    struct Item {
        int key;
        int seq;
    };
    // The parent has key 99, larger than any other key, and gets 60 children with keys i % 3.
    PVirtualNode parent = tree->AddChild(nullptr, Item{99, -1});
    for (int i = 0; i < 60; ++i) {
        // Root keys (i * 7) % 4 run 0, 3, 2, 1, 0, ..., so each of the four keys appears 15 times
        // among roots added out of key order.
        tree->AddChild(nullptr, Item{(i * 7) % 4, i});
        tree->AddChild(parent, Item{i % 3, i});
    }
    // Returns the difference of the keys, negative, zero or positive, so a smaller key compares
    // lower.
    tree->OnCompareNodes = [](PVirtualNode n1, PVirtualNode n2) {
        return TVirtualDrawTree::GetNodeData<Item>(n1)->key - TVirtualDrawTree::GetNodeData<Item>(n2)->key;
    };
    auto checkOrder = [](PVirtualNode first, bool ascending) {
        const Item* prev = nullptr;
        for (PVirtualNode n = first; n; n = TVirtualDrawTree::NextSibling(n)) {
            const Item* item = TVirtualDrawTree::GetNodeData<Item>(n);
            if (prev) {
                // Equal keys must keep their insertion order in both directions, so a descending
                // sort does not reverse them.
                if (prev->key == item->key) EXPECT_LT(prev->seq, item->seq) << "equal rows keep their order";
                else EXPECT_EQ(ascending, prev->key < item->key);
            }
            prev = item;
        }
    };
    // SortTree sorts the parent's children as well as the roots.
    tree->SortTree(TSortDirection::Ascending);
    checkOrder(tree->GetFirst(), true);
    checkOrder(TVirtualDrawTree::FirstChild(parent), true);
    tree->SortTree(TSortDirection::Descending);
    checkOrder(tree->GetFirst(), false);
    checkOrder(TVirtualDrawTree::FirstChild(parent), false);
    // Descending puts the parent, with key 99, first among the roots.
    EXPECT_EQ(parent, tree->GetFirst());
}

TEST_F(VirtualDrawTreeTest, DescendingSortWithAReversedComparisonGivesFilesThenFoldersInLogicalOrder) {
    // How the All Programs list orders itself: files before folders, names in the shell's order.
    struct Entry {
        bool folder;
        std::wstring name;
    };
    for (const Entry& e : {Entry{true, L"Accessories"}, Entry{false, L"Zune"}, Entry{true, L"10 Tools"},
                           Entry{false, L"alpha"}, Entry{true, L"9 Tools"}})
        tree->AddChild(nullptr, e);
    tree->OnCompareNodes = [](PVirtualNode n1, PVirtualNode n2) {
        const auto* e1 = TVirtualDrawTree::GetNodeData<Entry>(n1);
        const auto* e2 = TVirtualDrawTree::GetNodeData<Entry>(n2);
        // The operands are swapped: comparing a file with a folder gives 1 - 0 = 1, so files count
        // as greater and come first in a descending sort.
        int result = (e2->folder ? 1 : 0) - (e1->folder ? 1 : 0);
        // Names are compared with StrCmpLogicalW, also swapped, so a descending sort gives
        // ascending logical order: digits compare by value, putting 9 Tools before 10 Tools, and
        // case is ignored, putting alpha before Zune.
        return result != 0 ? result : ::StrCmpLogicalW(e2->name.c_str(), e1->name.c_str());
    };
    tree->SortTree(TSortDirection::Descending);
    std::vector<std::wstring> names;
    for (PVirtualNode n = tree->GetFirst(); n; n = TVirtualDrawTree::NextSibling(n))
        names.push_back(TVirtualDrawTree::GetNodeData<Entry>(n)->name);
    EXPECT_EQ((std::vector<std::wstring>{L"alpha", L"Zune", L"9 Tools", L"10 Tools", L"Accessories"}), names);
}

TEST_F(VirtualDrawTreeTest, ContextMenuHookGetsTheRowAndTheMousePosition) {
    PVirtualNode a = Add(nullptr, L"A");
    PVirtualNode b = Add(nullptr, L"B");
    PVirtualNode seenNode = nullptr;
    POINT seenPoint{};
    bool askParent = true;
    int calls = 0;
    // The hook gets the row under the point, or nullptr, and the point in screen coordinates;
    // through ask it decides whether the parent window gets WM_CONTEXTMENU when the hook gives no
    // menu.
    tree->OnGetPopupMenu = [&](PVirtualNode node, POINT pt, bool& ask, TPopupMenu*&) {
        ++calls;
        seenNode = node;
        seenPoint = pt;
        ask = askParent;
    };

    // A right click on row B, through the system's own conversion of the button release.
    ::SendMessageW(tree->Handle(), WM_RBUTTONDOWN, MK_RBUTTON, Centre(b));
    ::SendMessageW(tree->Handle(), WM_RBUTTONUP, 0, Centre(b));
    // There is one call, with row B and B's centre converted to screen coordinates.
    ASSERT_EQ(1, calls);
    EXPECT_EQ(b, seenNode);
    POINT expected = ScreenCentre(b);
    EXPECT_EQ(expected.x, seenPoint.x);
    EXPECT_EQ(expected.y, seenPoint.y);
    EXPECT_EQ(1, host->ContextMenus); // no menu given, so the parent is asked

    // With ask cleared, the parent is not told, so the host's count stays at 1.
    askParent = false;
    POINT below{10, 150};
    ::ClientToScreen(tree->Handle(), &below);
    ::SendMessageW(tree->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree->Handle()),
                   MAKELPARAM(below.x, below.y));
    // y 150 lies below both rows, so the hook gets no row.
    EXPECT_EQ(nullptr, seenNode);
    EXPECT_EQ(1, host->ContextMenus);

    // From the keyboard: the focused row, at its lower left corner.
    tree->SetFocusedNode(a);
    ::SendMessageW(tree->Handle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(tree->Handle()), -1);
    // An lParam of -1 marks a keyboard request; the point is then taken from the focused row, at x
    // 4 on its bottom edge, which is (4, 20) for A.
    EXPECT_EQ(a, seenNode);
    POINT corner{4, kRow};
    ::ClientToScreen(tree->Handle(), &corner);
    EXPECT_EQ(corner.x, seenPoint.x);
    EXPECT_EQ(corner.y, seenPoint.y);
}

TEST_F(VirtualDrawTreeTest, HintsTakeTheOwnersSizeAndDrawing) {
    Add(nullptr, L"A");
    PVirtualNode b = Add(nullptr, L"B");
    PVirtualNode drawnNode = nullptr;
    RECT drawnRect{};
    // The owner widens the hint to 300 by 60, measured from the rectangle's top-left corner.
    tree->OnGetHintSize = [](PVirtualNode, RECT& r) {
        r.right = r.left + 300;
        r.bottom = r.top + 60;
    };
    tree->OnDrawHint = [&](HDC dc, PVirtualNode node, const RECT& r) {
        drawnNode = node;
        drawnRect = r;
        ::Rectangle(dc, r.left, r.top, r.right, r.bottom);
    };

    // The real cursor is moved over B as well, alongside the mouse messages that are sent.
    POINT over = ScreenCentre(b);
    ::SetCursorPos(over.x, over.y);
    ::SendMessageW(tree->Handle(), WM_MOUSEMOVE, 0, Centre(b));
    ::SendMessageW(tree->Handle(), WM_MOUSEHOVER, 0, Centre(b));
    EXPECT_EQ(nullptr, tree->HintHandle()); // hints are off

    // With ShowHint on, the same hover opens a hint window of the owner's size, owned by the
    // top-level window that holds the tree.
    tree->ShowHint = true;
    ::SendMessageW(tree->Handle(), WM_MOUSEHOVER, 0, Centre(b));
    HWND hint = tree->HintHandle();
    ASSERT_NE(nullptr, hint);
    RECT window{};
    ::GetWindowRect(hint, &window);
    EXPECT_EQ(300, window.right - window.left);
    EXPECT_EQ(60, window.bottom - window.top);
    EXPECT_EQ(::GetAncestor(tree->Handle(), GA_ROOT), ::GetWindow(hint, GW_OWNER));
    // The hint draws when it paints, which happens through the queue, so the test pumps until
    // OnDrawHint has run.
    ASSERT_TRUE(uitest::PumpUntil([&] { return drawnNode != nullptr; }, 3000));
    EXPECT_EQ(b, drawnNode);
    // The rectangle handed to OnDrawHint starts at the hint's own corner, so its right and bottom
    // equal the 300 by 60 size.
    EXPECT_EQ(300, drawnRect.right);
    EXPECT_EQ(60, drawnRect.bottom);

    ::SendMessageW(tree->Handle(), WM_MOUSELEAVE, 0, 0);
    // Leaving the tree drops the hint: HintHandle returns null and the old window is not visible.
    EXPECT_EQ(nullptr, tree->HintHandle());
    EXPECT_FALSE(::IsWindowVisible(hint));
}

TEST_F(VirtualDrawTreeTest, RowsAreFreedChildrenFirstAndForgottenByFocusAndHot) {
    PVirtualNode a = Add(nullptr, L"A");
    PVirtualNode a1 = Add(a, L"A1");
    Add(a1, L"A1x");
    Add(nullptr, L"B");
    // Before A is deleted, both the focus and the hot row point into A's subtree.
    tree->SetFocusedNode(a1);
    ::SendMessageW(tree->Handle(), WM_MOUSEMOVE, 0, Centre(a1));
    std::vector<std::wstring> freed;
    tree->OnFreeNode = [&](PVirtualNode node) { freed.push_back(Name(node)); };
    // Deleting A frees its whole subtree, deepest rows first: A1x, then A1, then A.
    tree->DeleteNode(a);
    EXPECT_EQ((std::vector<std::wstring>{L"A1x", L"A1", L"A"}), freed);
    // The focus and the hot row pointed at A1, which is now freed, so both are cleared.
    EXPECT_EQ(nullptr, tree->FocusedNode());
    EXPECT_EQ(nullptr, tree->HotNode());
    EXPECT_EQ((std::vector<std::wstring>{L"B"}), ChildNames(tree->GetFirst()));
    tree->Clear();
    // Clear frees the remaining root B, which makes the fourth call.
    EXPECT_EQ(4u, freed.size());
    EXPECT_EQ(0u, tree->RootNodeCount());
}

TEST_F(VirtualDrawTreeTest, AHandlerMayDestroyTheControl) {
    Add(nullptr, L"A");
    // The handler deletes the tree from inside the tree's own key handling.
    tree->OnKeyAction = [&](WORD&, TShiftState, bool&) { tree.reset(); };
    // The handle is read first, because tree is null once the handler has run.
    HWND wnd = tree->Handle();
    ::SendMessageW(wnd, WM_KEYDOWN, VK_DOWN, 1);
    // SendMessageW returned normally, the pointer is null, and the window is gone.
    EXPECT_EQ(nullptr, tree);
    EXPECT_FALSE(::IsWindow(wnd));
}

// With QMO_SCREENSHOT_DIR set, saves what the screen shows of a populated tree as a bitmap file,
// for a person to look at.
TEST_F(VirtualDrawTreeTest, Screenshot) {
    const char* dir = std::getenv("QMO_SCREENSHOT_DIR");
    // Without the variable the test is skipped rather than failed.
    if (!dir) GTEST_SKIP() << "QMO_SCREENSHOT_DIR not set";
    tree->SetFont(L"Tahoma", 11, FW_SEMIBOLD);
    tree->Colors.FocusedSelection = RGB(204, 232, 255);
    PVirtualNode tools = nullptr;
    // The rows and their order match the ordering test's result, with two children added under 9
    // Tools and shown expanded.
    for (const wchar_t* name : {L"alpha", L"Zune", L"9 Tools", L"10 Tools", L"Accessories"}) {
        PVirtualNode n = Add(nullptr, name);
        if (std::wstring(name) == L"9 Tools") tools = n;
    }
    Add(tools, L"Calculator");
    Add(tools, L"Notepad");
    tree->SetExpanded(tools, true);
    tree->SetFocusedNode(TVirtualDrawTree::FirstChild(tools));
    tree->OnDrawNode = [&](const TVTPaintInfo& info) {
        // Draws in row-local coordinates: a 16-by-14 square 2 pixels into the content, in one
        // colour for a row without children and another for a row with children, then the name
        // starting 24 pixels in.
        RECT icon{info.ContentRect.left + 2, 3, info.ContentRect.left + 18, 17};
        qmo::TGdiBrush brush(::CreateSolidBrush(info.Node->Children.empty() ? RGB(40, 120, 200) : RGB(230, 180, 40)));
        ::FillRect(info.Canvas, &icon, brush.Get());
        RECT text = info.ContentRect;
        text.left += 24;
        std::wstring name = Name(info.Node);
        ::DrawTextW(info.Canvas, name.c_str(), -1, &text, DT_END_ELLIPSIS | DT_NOPREFIX | DT_SINGLELINE | DT_VCENTER);
    };
    ::SendMessageW(tree->Handle(), WM_MOUSEMOVE, 0, Centre(tree->GetFirst()));
    ::UpdateWindow(host->Handle());
    ::RedrawWindow(tree->Handle(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // The host and the tree are painted synchronously and the queue is pumped, so the screen shows
    // the final state before it is copied.
    PumpPending();

    RECT r{};
    ::GetClientRect(tree->Handle(), &r);
    qmo::TWindowDC screen(tree->Handle());
    BITMAPINFO bi{};
    // The image uses 24 bits per pixel and a positive height, so its rows are stored bottom-up,
    // the way a BMP file holds them.
    bi.bmiHeader = {sizeof(BITMAPINFOHEADER), r.right, r.bottom, 1, 24, BI_RGB};
    void* bits = nullptr;
    // The DIB section gives direct access to its pixels through bits.
    qmo::TGdiBitmap dib(::CreateDIBSection(screen.Get(), &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
    qmo::TMemoryDC memory(::CreateCompatibleDC(screen.Get()));
    {
        // The DIB is selected into the memory DC only within this block, for the copy from the
        // screen.
        qmo::TSelectObject select(memory.Get(), dib.Get());
        ::BitBlt(memory.Get(), 0, 0, r.right, r.bottom, screen.Get(), 0, 0, SRCCOPY);
    }
    ::GdiFlush();
    // GdiFlush above makes sure the copy has finished before bits is read; each pixel row is
    // padded to a multiple of 4 bytes, so 250 pixels * 3 = 750 bytes round up to 752.
    const DWORD stride = ((r.right * 3 + 3) & ~3);
    // The file header gives the total size, which is the two headers plus the pixel rows, and the
    // pixel data offset, directly after the two headers because a 24-bit image has no colour
    // table.
    BITMAPFILEHEADER fh{0x4D42,
                        static_cast<DWORD>(sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) + stride * r.bottom), 0,
                        0, sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER)};
    // The file is written as tree.bmp in the chosen directory, with the two headers followed by
    // the pixel rows.
    std::string path = std::string(dir) + "\\tree.bmp";
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(&fh, sizeof(fh), 1, f);
    std::fwrite(&bi.bmiHeader, sizeof(bi.bmiHeader), 1, f);
    std::fwrite(bits, stride * r.bottom, 1, f);
    std::fclose(f);
}

} // namespace
