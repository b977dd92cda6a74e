/*
 * A window that shows a TTreeRowModel and keeps its window in step with the model. Row, expansion,
 * height, focus, hot-row and sort requests go to the model first; the tree then repaints,
 * rescrolls and raises accessibility events for what the model reports as changed. Painting walks
 * the shown rows from the one under the top of the update area, shifted by FOffsetY, and lets
 * OnDrawNode draw each row on a buffered canvas after the selection or hot background. WndProc
 * hands mouse, keyboard, wheel and scroll-bar messages to WM* handlers that turn them into focus,
 * hot row, hint, offset and click events. Owner callbacks may destroy the tree, so handlers keep a
 * weak copy of FLifeToken and stop once Alive reports it gone.
 */
#include "ui/VirtualDrawTree.h"

#include "ui/BufferedPaint.h"

#include "ui/Form.h"
#include "ui/PopupMenu.h"
#include "ui/VirtualTreeAccessible.h"
#include "ui/VirtualTreeHintWindow.h"

#include <algorithm>

namespace qmo {

namespace {

// Posted to ourselves so that a burst of added rows updates the scroll bar once.
const UINT WM_QMO_UPDATESCROLL = WM_APP + 0x3A1;

// Milliseconds the mouse rests on a row before its hint shows.
const UINT kHintDelay = 500;

// A point in a mouse message, signed: a captured mouse reports points left of or above the window.
POINT PointOf(LPARAM lParam) { return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))}; }

// GetKeyState is negative while the key is down, as of the message being handled rather than the
// live keyboard.
TShiftState CurrentShiftState() {
    TShiftState shift = 0;
    if (::GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
    if (::GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
    if (::GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    return shift;
}

// CLR_NONE means leave the area as it is; the brush lives only for this call.
void FillSolid(HDC dc, const RECT& rect, COLORREF color) {
    if (color == CLR_NONE) return;
    qmo::TGdiBrush brush(::CreateSolidBrush(color));
    ::FillRect(dc, &rect, brush.Get());
}

// Like FillSolid, but draws a one-pixel frame along the rectangle's edge.
void FrameSolid(HDC dc, const RECT& rect, COLORREF color) {
    if (color == CLR_NONE) return;
    qmo::TGdiBrush brush(::CreateSolidBrush(color));
    ::FrameRect(dc, &rect, brush.Get());
}

} // namespace

TVirtualDrawTree::TVirtualDrawTree() : TWindowBase(L"TVirtualDrawTree") {}

// The steps run in order: the token goes first so every weak copy held by a running handler or a
// RunSoon callback stops, then the owner's hooks, then the windows.
TVirtualDrawTree::~TVirtualDrawTree() {
    // The owner may be half gone: no events from here on. Records go with their rows.
    FLifeToken.reset();
    // Cleared so the rows freed along with the model, after this body, call no owner code.
    OnFreeNode = nullptr;
    // Detach cuts the accessible object's link to this tree before this tree's reference is
    // released, since accessibility clients may still hold references of their own.
    if (FAccessible) {
        FAccessible->Detach();
        FAccessible->Release();
        FAccessible = nullptr;
    }
    HideHint();
    FHint.reset();
    // Destroyed here, while this object is still whole, so WM_DESTROY still reaches WMDestroy.
    DestroyHandle();
}

// ---------------------------------------------------------------- window

void TVirtualDrawTree::CreateParams(TCreateParams& params) {
    // Without a parent, a hidden top-level window: a list that is only filled, never shown.
    params.Style = FInitialParent ? WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP : WS_POPUP | WS_CLIPSIBLINGS;
    // The stored bounds are used whenever the window is created, so SetBounds before CreateIn
    // takes effect.
    params.X = FLeft;
    params.Y = FTop;
    params.Width = FWidth;
    params.Height = FHeight;
    params.Parent = FInitialParent;
    params.Cursor = ::LoadCursorW(nullptr, IDC_ARROW);
}

// Stores the parent and bounds for CreateParams, then creates the window. The scroll bar is set up
// only after that, because UpdateScrollBar does nothing without a window. False when the window
// could not be created.
bool TVirtualDrawTree::CreateIn(HWND parent, int x, int y, int width, int height) {
    FInitialParent = parent;
    FLeft = x;
    FTop = y;
    FWidth = width;
    FHeight = height;
    if (!CreateHandle()) return false;
    UpdateScrollBar();
    return true;
}

// The fields are kept even without a window, so that a later CreateIn still uses these bounds.
void TVirtualDrawTree::SetBounds(int x, int y, int width, int height) {
    FLeft = x;
    FTop = y;
    FWidth = width;
    FHeight = height;
    if (HandleAllocated()) ::SetWindowPos(Handle(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

// SW_SHOWNA shows the tree without activating it, so the keyboard focus stays where it is.
void TVirtualDrawTree::Show() {
    if (HandleAllocated()) ::ShowWindow(Handle(), SW_SHOWNA);
}

// The hint is a separate window and would otherwise stay on screen.
void TVirtualDrawTree::Hide() {
    HideHint();
    if (HandleAllocated()) ::ShowWindow(Handle(), SW_HIDE);
}

void TVirtualDrawTree::SetFont(const std::wstring& face, int pixelHeight, int weight) {
    LOGFONTW lf{};
    // A negative height asks for the character height in pixels: pixelHeight 16 becomes -16.
    lf.lfHeight = -pixelHeight;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    // At most LF_FACESIZE - 1 characters are copied; lf{} has zeroed the rest, so the name stays
    // terminated and a longer face name is cut short.
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    // When creation fails FFont is empty, and painting falls back to DEFAULT_GUI_FONT.
    FFont.Reset(::CreateFontIndirectW(&lf));
    Invalidate();
}

// FALSE: no erase, because Paint covers every pixel itself.
void TVirtualDrawTree::Invalidate() {
    if (HandleAllocated()) ::InvalidateRect(Handle(), nullptr, FALSE);
}

// A row that is not shown gets an empty rectangle, and a row of height 0 an empty one too; neither
// invalidates anything.
void TVirtualDrawTree::InvalidateNode(PVirtualNode node) {
    if (!HandleAllocated()) return;
    RECT row = GetDisplayRect(node);
    if (row.bottom > row.top) ::InvalidateRect(Handle(), &row, FALSE);
}

// Null unless the hint window exists and is showing.
HWND TVirtualDrawTree::HintHandle() const { return FHint && FHint->Showing() ? FHint->Handle() : nullptr; }

// ---------------------------------------------------------------- rows

PVirtualNode TVirtualDrawTree::AddChild(PVirtualNode parent, std::any data) {
    // A row under a collapsed parent changes nothing that is shown, so only top-level rows and
    // rows under an expanded parent trigger a refresh.
    PVirtualNode node = FModel.AddChild(parent, std::move(data));
    if (!parent || parent->Expanded) StructureChanged();
    return node;
}

// The whole subtree goes. The model itself makes the focus and the hot row forget it.
void TVirtualDrawTree::DeleteNode(PVirtualNode node) {
    // The hidden root is the one row without a parent.
    if (!node || !node->Parent) return;
    HideHint();
    // FPressed is cleared when it lies in the deleted subtree, so a later button-up never matches
    // a pointer to a freed row.
    if (TTreeRowModel::Contains(node, FPressed)) FPressed = nullptr;
    FModel.DeleteNode(node, OnFreeNode);
    StructureChanged();
}

// Empties the tree and scrolls back to the top, since no rows are left to keep an offset for.
void TVirtualDrawTree::Clear() {
    HideHint();
    FPressed = nullptr;
    FModel.Clear(OnFreeNode);
    FOffsetY = 0;
    StructureChanged();
}

// ---------------------------------------------------------------- expansion

void TVirtualDrawTree::SetExpanded(PVirtualNode node, bool expanded) {
    // The model answers false for null or for no change, and then nothing is redrawn or announced.
    if (!FModel.SetExpanded(node, expanded)) return;
    HideHint();
    StructureChanged();
    // Run at once as well as through the posted message: a collapse can shrink the total height,
    // and FOffsetY must be clamped before the next paint.
    UpdateScrollBar();
    NotifyRow(EVENT_OBJECT_STATECHANGE, node);
}

void TVirtualDrawTree::ToggleNode(PVirtualNode node) {
    // Does nothing for null.
    if (node) SetExpanded(node, !node->Expanded);
}

// ---------------------------------------------------------------- geometry

void TVirtualDrawTree::SetNodeHeight(PVirtualNode node, int height) {
    // Only a real change to the height, as reported by the model, causes a refresh.
    if (FModel.SetNodeHeight(node, height)) StructureChanged();
}

void TVirtualDrawTree::SetIndent(int indent) {
    // A negative indent is taken as 0.
    FIndent = std::max(0, indent);
    Invalidate();
}

// While an update is pending, further calls do nothing until WMUpdateScroll clears the flag.
void TVirtualDrawTree::StructureChanged() {
    // A list filled row by row changes its structure once per row: one invalidation now and one
    // with the scroll bar's update serve them all (each is a round trip to the window server).
    if (HandleAllocated() && !FScrollUpdatePending) {
        Invalidate();
        // A full queue loses the message: then the next change invalidates again.
        FScrollUpdatePending = ::PostMessageW(Handle(), WM_QMO_UPDATESCROLL, 0, 0) != FALSE;
    }
}

// The result is null for a point left or right of the client area. y is in client coordinates and
// is shifted by FOffsetY into tree coordinates. For example, y 10 with an offset of 36 and rows 18
// high gives tree y 46, which falls on row 2. A miss gives index -1, for which VisibleRow returns
// null.
PVirtualNode TVirtualDrawTree::GetNodeAt(int x, int y) const {
    if (HandleAllocated()) {
        RECT client{};
        ::GetClientRect(Handle(), &client);
        if (x < client.left || x >= client.right) return nullptr;
    }
    return FModel.VisibleRow(FModel.RowIndexAtY(y + FOffsetY));
}

// Returns client coordinates. Without a window the stored size stands in for the client area. The
// top may be negative or lie past the bottom for rows scrolled out of view: index 3 with rows 18
// high and an offset of 20 gives a top of 34.
RECT TVirtualDrawTree::GetDisplayRect(PVirtualNode node) const {
    const int index = FModel.VisibleIndex(node);
    if (index < 0) return RECT{};
    RECT client{0, 0, FWidth, FHeight};
    if (HandleAllocated()) ::GetClientRect(Handle(), &client);
    const int top = FModel.RowTop(index) - FOffsetY;
    return RECT{0, top, client.right, top + node->Height};
}

// ---------------------------------------------------------------- selection and hot row

void TVirtualDrawTree::SetFocusedNode(PVirtualNode node, bool scrollIntoView) {
    // Focusing a row under collapsed ancestors expands them, which changes the shown rows, hence
    // the refresh of the structure and the scroll bar.
    const TTreeRowModel::TFocusChange change = FModel.SetFocused(node);
    if (change.Expanded) {
        StructureChanged();
        UpdateScrollBar();
    }
    // The row is read back from the model, so null and a row the model did not take are treated as
    // the model has them.
    node = FModel.Focused();
    if (scrollIntoView && node) ScrollIntoView(node);
    Invalidate();
    // Accessibility events go out only when another row really took the focus; the focus event
    // goes out only while the window has the keyboard focus.
    if (change.Changed && node) {
        NotifyRow(EVENT_OBJECT_SELECTION, node);
        if (HasFocus()) NotifyRow(EVENT_OBJECT_FOCUS, node);
    }
}

void TVirtualDrawTree::SetHotNode(PVirtualNode node) {
    // Read before SetHot so that OnHotChange receives both the old and the new row.
    PVirtualNode old = FModel.Hot();
    if (!FModel.SetHot(node)) return;
    HideHint();
    // The hot row is only drawn when HotTrack is on, so only then is a repaint needed.
    if (HotTrack) Invalidate();
    if (OnHotChange) OnHotChange(old, node);
}

// ---------------------------------------------------------------- sorting

void TVirtualDrawTree::SortTree(TSortDirection direction) {
    // Without OnCompareNodes the model moves nothing, and the repaint is then harmless.
    FModel.Sort(direction, OnCompareNodes);
    Invalidate();
}

// ---------------------------------------------------------------- scrolling

void TVirtualDrawTree::SetScrollBars(TScrollStyle style) {
    // The bar is hidden here because UpdateScrollBar returns before SetScrollInfo when the style
    // is None.
    FScrollBars = style;
    if (HandleAllocated() && style == TScrollStyle::None) ::ShowScrollBar(Handle(), SB_VERT, FALSE);
    UpdateScrollBar();
}

// With a total height of 300 and a client height of 200 the result is 100; a tree shorter than its
// window gives 0. Without a window the client height counts as 0.
int TVirtualDrawTree::MaxOffsetY() const {
    RECT client{};
    if (HandleAllocated()) ::GetClientRect(Handle(), &client);
    return std::max(0, FModel.TotalHeight() - static_cast<int>(client.bottom));
}

// The range covers the total height and the page is the client height. With a total of 300 and a
// page of 200, the thumb fills two thirds of the bar and the position runs from 0 to 100. The
// offset is clamped even when the bar is not shown.
void TVirtualDrawTree::UpdateScrollBar() {
    if (!HandleAllocated()) return;
    FOffsetY = std::clamp(FOffsetY, 0, MaxOffsetY());
    if (FScrollBars == TScrollStyle::None) return;
    RECT client{};
    ::GetClientRect(Handle(), &client);
    SCROLLINFO info{sizeof(info)};
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = std::max(0, FModel.TotalHeight() - 1);
    info.nPage = static_cast<UINT>(std::max<LONG>(0, client.bottom));
    info.nPos = FOffsetY;
    // Showing or hiding the bar resizes the client area, which comes back here through WM_SIZE.
    ::SetScrollInfo(Handle(), SB_VERT, &info, TRUE);
}

// Clamps the offset to the valid range; the same offset after clamping causes no repaint and no
// hint change.
void TVirtualDrawTree::SetOffsetY(int offset) {
    offset = std::clamp(offset, 0, MaxOffsetY());
    if (offset == FOffsetY) return;
    FOffsetY = offset;
    HideHint();
    UpdateScrollBar();
    Invalidate();
}

// A row above the view is aligned to the top. A row below is aligned to the bottom, unless it is
// taller than the view, in which case its top is shown. With a client height of 100 and an offset
// of 50, a row at 180 with height 18 gives min(180, 98) = 98. With height 150 the same row gives
// min(180, 230) = 180.
void TVirtualDrawTree::ScrollIntoView(PVirtualNode node) {
    const int index = FModel.VisibleIndex(node);
    if (index < 0 || !HandleAllocated()) return;
    RECT client{};
    ::GetClientRect(Handle(), &client);
    const int top = FModel.RowTop(index);
    const int bottom = top + node->Height;
    if (top < FOffsetY) SetOffsetY(top);
    else if (bottom > FOffsetY + client.bottom) SetOffsetY(std::min(top, bottom - static_cast<int>(client.bottom)));
}

// ---------------------------------------------------------------- keys

int TVirtualDrawTree::PageRows(PVirtualNode from, bool down) const {
    const int index = FModel.VisibleIndex(from);
    if (index < 0) return -1;
    RECT client{};
    ::GetClientRect(Handle(), &client);
    const int page = std::max<int>(1, client.bottom);
    const int last = FModel.VisibleCount() - 1;
    int target;
    if (down) {
        target = FModel.RowIndexAtY(FModel.RowTop(index) + page);
        if (target < 0) target = last;
        // One row taller than the page would otherwise leave the focus where it is; each press
        // moves at least one row.
        if (target == index && index < last) ++target;
    } else {
        target = FModel.RowIndexAtY(std::max(0, FModel.RowTop(index) - page));
        if (target < 0) target = 0;
        if (target == index && index > 0) --target;
    }
    return target;
}

// False only for keys it does not handle, which the caller then passes on. A handled key with
// nowhere to go still returns true.
bool TVirtualDrawTree::HandleKey(WORD key) {
    PVirtualNode focused = FModel.Focused();
    PVirtualNode target = nullptr;
    switch (key) {
    case VK_UP:
        target = focused ? GetPreviousVisible(focused) : GetFirstVisible();
        break;
    case VK_DOWN:
        target = focused ? GetNextVisible(focused) : GetFirstVisible();
        break;
    case VK_HOME:
        target = GetFirstVisible();
        break;
    case VK_END:
        target = GetLastVisible();
        break;
    case VK_PRIOR:
    case VK_NEXT: {
        if (!focused) {
            target = GetFirstVisible();
            break;
        }
        const int index = PageRows(focused, key == VK_NEXT);
        if (index >= 0) target = FModel.VisibleRow(index);
        break;
    }
    case VK_LEFT:
        // With no focused row, Left is used up without a move.
        if (!focused) return true;
        // An expanded row with children collapses. Otherwise the focus moves to the parent; a
        // top-level row has none, and nothing moves.
        if (focused->Expanded && !focused->Children.empty()) SetExpanded(focused, false);
        else target = GetParent(focused);
        break;
    case VK_RIGHT:
        // Right on a leaf, or with no focused row, is used up without a move.
        if (!focused || focused->Children.empty()) return true;
        if (!focused->Expanded) SetExpanded(focused, true);
        else target = FirstChild(focused);
        break;
    default:
        return false;
    }
    if (target) SetFocusedNode(target, true);
    return true;
}

// ---------------------------------------------------------------- hints

void TVirtualDrawTree::ShowHintFor(PVirtualNode node) {
    if (!node || !HandleAllocated()) return;
    RECT size{0, 0, 200, node->Height};
    if (OnGetHintSize) OnGetHintSize(node, size);
    if (size.right <= size.left || size.bottom <= size.top) return;
    POINT pt{};
    ::GetCursorPos(&pt);
    RECT screen{pt.x, pt.y + 20, pt.x + (size.right - size.left), pt.y + 20 + (size.bottom - size.top)};
    if (!FHint) FHint = std::make_unique<TVirtualTreeHintWindow>();
    FHintNode = node;
    // The hint belongs to the tree's top-level window. The drawing callback checks FHintNode
    // because HideHint clears it, so a paint that arrives after hiding draws nothing.
    FHint->ShowAt(::GetAncestor(Handle(), GA_ROOT), screen, [this](HDC dc, const RECT& rect) {
        if (!FHintNode) return;
        qmo::TSelectObject font(dc, FFont ? static_cast<HGDIOBJ>(FFont.Get()) : ::GetStockObject(DEFAULT_GUI_FONT));
        ::SetBkMode(dc, TRANSPARENT);
        if (OnDrawHint) OnDrawHint(dc, FHintNode, rect);
    });
}

// Clears the row first so that a late paint of the hint draws nothing.
void TVirtualDrawTree::HideHint() {
    FHintNode = nullptr;
    if (FHint) FHint->HideHint();
}

// ---------------------------------------------------------------- painting

void TVirtualDrawTree::PaintRow(HDC dc, PVirtualNode node, int top, int width) {
    // SaveDC and RestoreDC undo the origin shift, the clip and the font selection, so each row
    // starts from the same state of the canvas. The row is drawn in its own coordinates, with 0 at
    // its top.
    const int saved = ::SaveDC(dc);
    ::OffsetViewportOrgEx(dc, 0, top, nullptr);
    ::IntersectClipRect(dc, 0, 0, width, node->Height);

    TVTPaintInfo info;
    info.Canvas = dc;
    info.Node = node;
    info.RowRect = RECT{0, 0, width, node->Height};
    info.ContentRect = info.RowRect;
    // Content is indented by depth: level 2 with an indent of 16 starts at 32.
    info.ContentRect.left = GetNodeLevel(node) * FIndent;
    info.Selected = Selected(node);
    info.Hot = node == FModel.Hot();
    info.Focused = HandleAllocated() && ::GetFocus() == Handle();

    // The focus cue applies only when the focus came from the keyboard (FFocusCues); it replaces
    // the owner's selection colours with the hot colours.
    if (info.Selected && info.Focused && FFocusCues) {
        // The owner's selection colours may hide the selection; the keyboard focus must show.
        FillSolid(dc, info.RowRect, Colors.Hot);
        FrameSolid(dc, info.RowRect, Colors.HotBorder);
    } else if (info.Selected) {
        FillSolid(dc, info.RowRect, info.Focused ? Colors.FocusedSelection : Colors.UnfocusedSelection);
        FrameSolid(dc, info.RowRect, info.Focused ? Colors.FocusedSelectionBorder : Colors.UnfocusedSelectionBorder);
    } else if (info.Hot && HotTrack) {
        FillSolid(dc, info.RowRect, Colors.Hot);
        FrameSolid(dc, info.RowRect, Colors.HotBorder);
    }
    ::SelectObject(dc, FFont ? static_cast<HGDIOBJ>(FFont.Get()) : ::GetStockObject(DEFAULT_GUI_FONT));
    ::SetTextColor(dc, Colors.Text);
    ::SetBkMode(dc, TRANSPARENT);
    if (OnDrawNode) OnDrawNode(info);
    ::RestoreDC(dc, saved);
}

// The rows are drawn in the order they are shown, from the one under the top of the update area to
// the first whose top lies below its bottom. Rows of height 0 are skipped.
void TVirtualDrawTree::Paint(HDC dc, const RECT& rect) {
    // Drawn off screen first so rows do not flicker while the owner draws them.
    PaintBuffered(Handle(), dc, rect, [&](HDC canvas, const RECT& client) {
        qmo::TGdiBrush background(::CreateSolidBrush(Colors.Background));
        ::FillRect(canvas, &client, background.Get());
        const int count = FModel.VisibleCount();
        int first = FModel.RowIndexAtY(std::max(0, static_cast<int>(rect.top) + FOffsetY));
        // RowIndexAtY gives -1 with no rows or past the end, where starting at count draws
        // nothing; any other miss starts at row 0.
        if (first < 0) first = count == 0 || rect.top + FOffsetY >= FModel.TotalHeight() ? count : 0;
        for (int i = first; i < count; ++i) {
            const int top = FModel.RowTop(i) - FOffsetY;
            if (top >= rect.bottom) break;
            PVirtualNode node = FModel.VisibleRow(i);
            if (node->Height > 0) PaintRow(canvas, node, top, client.right);
        }
        // OnAfterPaint draws over the whole client area after all the rows.
        if (OnAfterPaint) OnAfterPaint(canvas, client);
    });
}

// ---------------------------------------------------------------- messages

LRESULT TVirtualDrawTree::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    // A double click goes the same way as a press, so each of the two clicks focuses the row.
    switch (msg) {
    case WM_ERASEBKGND:
        return WMEraseBkgnd();
    case WM_GETDLGCODE:
        return WMGetDlgCode();
    case WM_QMO_UPDATESCROLL:
        return WMUpdateScroll();
    case WM_SIZE:
        return WMSize();
    case WM_WINDOWPOSCHANGED:
        return WMWindowPosChanged(wParam, lParam);
    case WM_SETFOCUS:
        return WMSetFocus();
    case WM_KILLFOCUS:
        return WMKillFocus();
    case WM_GETOBJECT:
        return WMGetObject(wParam, lParam);
    case WM_KEYDOWN:
        return WMKeyDown(static_cast<WORD>(wParam), lParam);
    case WM_CHAR:
        return WMChar(static_cast<wchar_t>(wParam), lParam);
    case WM_MOUSEMOVE:
        return WMMouseMove(PointOf(lParam));
    case WM_MOUSEHOVER:
        return WMMouseHover();
    case WM_MOUSELEAVE:
        return WMMouseLeave();
    case WM_SETCURSOR:
        return WMSetCursor(wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        return WMLButtonDown(PointOf(lParam));
    case WM_LBUTTONUP:
        return WMLButtonUp(PointOf(lParam));
    case WM_RBUTTONDOWN:
        return WMRButtonDown();
    case WM_CONTEXTMENU:
        return WMContextMenu(lParam);
    case WM_MOUSEWHEEL:
        return WMMouseWheel(GET_WHEEL_DELTA_WPARAM(wParam));
    case WM_VSCROLL:
        return WMVScroll(LOWORD(wParam));
    case WM_DESTROY:
        return WMDestroy(wParam, lParam);
    default:
        return TWindowBase::WndProc(msg, wParam, lParam);
    }
}

LRESULT TVirtualDrawTree::WMEraseBkgnd() {
    // Paint covers every pixel.
    return 1;
}

LRESULT TVirtualDrawTree::WMGetDlgCode() {
    // Not Tab: it moves the focus on to the form's next control.
    return DLGC_WANTARROWS | DLGC_WANTCHARS;
}

// Clearing the flag lets the next structure change post the message again.
LRESULT TVirtualDrawTree::WMUpdateScroll() {
    FScrollUpdatePending = false;
    UpdateScrollBar();
    Invalidate();
    return 0;
}

// A new client height changes the page size and the greatest offset.
LRESULT TVirtualDrawTree::WMSize() {
    UpdateScrollBar();
    Invalidate();
    return 0;
}

// Keeps the stored bounds in step with moves and resizes made by others, such as the parent's
// layout.
LRESULT TVirtualDrawTree::WMWindowPosChanged(WPARAM wParam, LPARAM lParam) {
    const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
    if (!(pos->flags & SWP_NOMOVE)) {
        FLeft = pos->x;
        FTop = pos->y;
    }
    if (!(pos->flags & SWP_NOSIZE)) {
        FWidth = pos->cx;
        FHeight = pos->cy;
    }
    return DefaultHandler(WM_WINDOWPOSCHANGED, wParam, lParam);
}

// Arriving by keyboard with no focused row focuses the first shown row; otherwise the focused row
// is announced again to accessibility clients.
LRESULT TVirtualDrawTree::WMSetFocus() {
    std::weak_ptr<bool> alive = FLifeToken;
    // A focus that did not come with a click came from the keyboard (Tab, arrows).
    FFocusCues = ::GetKeyState(VK_LBUTTON) >= 0 && ::GetKeyState(VK_RBUTTON) >= 0;
    Invalidate();
    if (FFocusCues && !FModel.Focused()) {
        if (PVirtualNode first = GetFirstVisible()) SetFocusedNode(first, true);
        // The tree may have gone during SetFocusedNode, and then nothing of it is touched.
        if (!Alive(alive)) return 0;
    } else if (FModel.Focused()) {
        NotifyRow(EVENT_OBJECT_FOCUS, FModel.Focused());
    }
    return 0;
}

LRESULT TVirtualDrawTree::WMKillFocus() {
    Invalidate();
    return 0;
}

LRESULT TVirtualDrawTree::WMGetObject(WPARAM wParam, LPARAM lParam) {
    // Only the client object is answered. Accessible returns an added reference, which is released
    // here once AnswerGetObject has answered; a zero result falls back to the default handling.
    if (static_cast<LONG>(lParam) == OBJID_CLIENT) {
        IAccessible* object = Accessible();
        const LRESULT result = AnswerGetObject(wParam, lParam, object);
        if (object) object->Release();
        if (result) return result;
    }
    return DefaultHandler(WM_GETOBJECT, wParam, lParam);
}

// A key passes through focus cues, the form's preview, OnKeyAction, the built-in keys and the
// default handling, and stops at the first that uses it or finds the tree gone.
LRESULT TVirtualDrawTree::WMKeyDown(WORD key, LPARAM lParam) {
    std::weak_ptr<bool> alive = FLifeToken;
    HideHint();
    if (!FFocusCues) {
        FFocusCues = true;
        Invalidate();
    }
    // The form holding the tree sees the key first; it may end the tree or its own window.
    const bool used = TForm::PreviewKeyDown(Handle(), key, TForm::KeyShiftState(WM_KEYDOWN, lParam));
    if (!Alive(alive) || used) return 0;
    bool doDefault = true;
    // OnKeyAction may set doDefault to false to keep the built-in key handling from running.
    if (OnKeyAction) OnKeyAction(key, CurrentShiftState(), doDefault);
    if (!Alive(alive)) return 0;
    if (doDefault && !HandleKey(key)) return DefaultHandler(WM_KEYDOWN, key, lParam);
    return 0;
}

// Characters are offered to the form first; those it does not use get the default handling.
LRESULT TVirtualDrawTree::WMChar(wchar_t ch, LPARAM lParam) {
    std::weak_ptr<bool> alive = FLifeToken;
    const bool used = TForm::PreviewKeyPress(Handle(), ch);
    if (!Alive(alive) || used) return 0;
    return DefaultHandler(WM_CHAR, ch, lParam);
}

// Leave and hover tracking is requested once per entry into the window; WMMouseLeave clears
// FTrackingMouse so the next move asks again.
LRESULT TVirtualDrawTree::WMMouseMove(POINT pt) {
    std::weak_ptr<bool> alive = FLifeToken;
    if (!FTrackingMouse) {
        TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_HOVER, Handle(), kHintDelay};
        FTrackingMouse = ::TrackMouseEvent(&track) != FALSE;
    }
    PVirtualNode before = FModel.Hot();
    SetHotNode(GetNodeAt(pt.x, pt.y));
    if (!Alive(alive)) return 0;
    if (FModel.Hot() != before) {
        // The cursor follows the new row at once, not at the next move.
        HCURSOR cursor = ::LoadCursorW(nullptr, IDC_ARROW);
        if (OnGetCursor) OnGetCursor(cursor);
        if (!Alive(alive)) return 0;
        // The cursor is set only when no other window holds the mouse capture.
        if (::GetCapture() == nullptr || ::GetCapture() == Handle()) ::SetCursor(cursor);
        // A new row: the hint waits for the mouse to rest again.
        TRACKMOUSEEVENT track{sizeof(track), TME_HOVER, Handle(), kHintDelay};
        ::TrackMouseEvent(&track);
    }
    return 0;
}

// Arrives after the mouse has rested for kHintDelay; only a hot row gets a hint.
LRESULT TVirtualDrawTree::WMMouseHover() {
    if (ShowHint && FModel.Hot()) ShowHintFor(FModel.Hot());
    return 0;
}

// The mouse has left the window, so the hint goes and no row stays hot.
LRESULT TVirtualDrawTree::WMMouseLeave() {
    FTrackingMouse = false;
    HideHint();
    SetHotNode(nullptr);
    return 0;
}

// Only the tree's own client area gets the owner's cursor; borders and other windows get the
// default handling. TRUE tells the system the cursor is set.
LRESULT TVirtualDrawTree::WMSetCursor(WPARAM wParam, LPARAM lParam) {
    if (reinterpret_cast<HWND>(wParam) != Handle() || LOWORD(lParam) != HTCLIENT)
        return DefaultHandler(WM_SETCURSOR, wParam, lParam);
    std::weak_ptr<bool> alive = FLifeToken;
    HCURSOR cursor = ::LoadCursorW(nullptr, IDC_ARROW);
    if (OnGetCursor) OnGetCursor(cursor);
    if (!Alive(alive)) return TRUE;
    ::SetCursor(cursor);
    return TRUE;
}

// The focus is taken before the row is hit-tested, because SetFocus runs WMSetFocus at once and
// may end the tree. The capture makes the button-up arrive even when the mouse is released outside
// the window.
LRESULT TVirtualDrawTree::WMLButtonDown(POINT pt) {
    std::weak_ptr<bool> alive = FLifeToken;
    HideHint();
    FFocusCues = false;
    if (::GetFocus() != Handle()) ::SetFocus(Handle());
    if (!Alive(alive)) return 0;
    PVirtualNode node = GetNodeAt(pt.x, pt.y);
    // Remembered even when null, so a release over a row after a press on empty space clicks
    // nothing.
    FPressed = node;
    if (node) SetFocusedNode(node, true);
    if (!Alive(alive)) return 0;
    ::SetCapture(Handle());
    return 0;
}

// A click is reported only when the button is released over the row it went down on: press on A
// and release on B gives no click.
LRESULT TVirtualDrawTree::WMLButtonUp(POINT pt) {
    std::weak_ptr<bool> alive = FLifeToken;
    PVirtualNode pressed = FPressed;
    FPressed = nullptr;
    if (::GetCapture() == Handle()) ::ReleaseCapture();
    if (!Alive(alive)) return 0;
    PVirtualNode node = GetNodeAt(pt.x, pt.y);
    if (node && node == pressed && OnNodeClick) OnNodeClick(node, pt);
    return 0;
}

// Only takes the focus, without focusing a row; the menu comes with WM_CONTEXTMENU.
LRESULT TVirtualDrawTree::WMRButtonDown() {
    HideHint();
    FFocusCues = false;
    if (::GetFocus() != Handle()) ::SetFocus(Handle());
    return 0;
}

// An lParam of -1 means the menu was asked for from the keyboard. The owner may supply a menu, or
// clear askParent to show none; otherwise the message goes to the parent with the tree's handle as
// wParam.
LRESULT TVirtualDrawTree::WMContextMenu(LPARAM lParam) {
    HideHint();
    POINT screen = PointOf(lParam);
    PVirtualNode node = nullptr;
    if (lParam == -1) {
        // From the keyboard: the focused row, at its lower left corner.
        node = FModel.Focused();
        RECT row = node ? GetDisplayRect(node) : RECT{};
        // With no focused row the rectangle is empty, and the menu opens near the client's
        // top-left corner.
        screen = POINT{row.left + 4, row.bottom};
        ::ClientToScreen(Handle(), &screen);
    } else {
        POINT client = screen;
        ::ScreenToClient(Handle(), &client);
        node = GetNodeAt(client.x, client.y);
    }
    bool askParent = true;
    TPopupMenu* menu = nullptr;
    std::weak_ptr<bool> alive = FLifeToken;
    if (OnGetPopupMenu) OnGetPopupMenu(node, screen, askParent, menu);
    if (!Alive(alive)) return 0;
    if (menu) {
        menu->Popup(screen.x, screen.y);
        return 0;
    }
    if (askParent) {
        HWND parent = ::GetParent(Handle());
        if (parent) ::SendMessageW(parent, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Handle()), lParam);
    }
    return 0;
}

// FWheelRemainder collects partial notches from fine-grained wheels. With 3 lines and a delta of
// 120: 3 steps, nothing left over, and the view moves up three default heights (54 at 18). A delta
// of 40 gives 1 step with nothing left over; a delta of 20 gives 0 steps and keeps 20. A positive
// delta scrolls up.
LRESULT TVirtualDrawTree::WMMouseWheel(int delta) {
    HideHint();
    UINT lines = 3;
    ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
    RECT client{};
    ::GetClientRect(Handle(), &client);
    FWheelRemainder += delta;
    if (lines == WHEEL_PAGESCROLL) {
        // In page mode each full notch moves one client height.
        const int pages = FWheelRemainder / WHEEL_DELTA;
        FWheelRemainder -= pages * WHEEL_DELTA;
        SetOffsetY(FOffsetY - pages * static_cast<int>(client.bottom));
    } else if (lines > 0) {
        const int steps = FWheelRemainder * static_cast<int>(lines) / WHEEL_DELTA;
        FWheelRemainder -= steps * WHEEL_DELTA / static_cast<int>(lines);
        SetOffsetY(FOffsetY - steps * DefaultNodeHeight());
    }
    return 0;
}

// A line is one default row height and a page one client height. The thumb position comes from
// GetScrollInfo, and SetOffsetY clamps whatever results.
LRESULT TVirtualDrawTree::WMVScroll(int code) {
    RECT client{};
    ::GetClientRect(Handle(), &client);
    int offset = FOffsetY;
    switch (code) {
    case SB_LINEUP:
        offset -= DefaultNodeHeight();
        break;
    case SB_LINEDOWN:
        offset += DefaultNodeHeight();
        break;
    case SB_PAGEUP:
        offset -= client.bottom;
        break;
    case SB_PAGEDOWN:
        offset += client.bottom;
        break;
    case SB_TOP:
        offset = 0;
        break;
    case SB_BOTTOM:
        offset = MaxOffsetY();
        break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: {
        SCROLLINFO info{sizeof(info), SIF_TRACKPOS};
        if (::GetScrollInfo(Handle(), SB_VERT, &info)) offset = info.nTrackPos;
        break;
    }
    default:
        break;
    }
    SetOffsetY(offset);
    return 0;
}

LRESULT TVirtualDrawTree::WMDestroy(WPARAM wParam, LPARAM lParam) {
    // The hint window must not outlive the tree's window.
    HideHint();
    return DefaultHandler(WM_DESTROY, wParam, lParam);
}

// ---------------------------------------------------------------- readers

bool TVirtualDrawTree::HasFocus() const { return HandleAllocated() && ::GetFocus() == Handle(); }

// Empty without a row or without OnGetText.
std::wstring TVirtualDrawTree::NodeText(PVirtualNode node) const {
    return node && OnGetText ? OnGetText(node) : std::wstring();
}

// When set, OnGetExpandable decides alone, whether or not the row has children.
bool TVirtualDrawTree::Expandable(PVirtualNode node) const {
    if (!node) return false;
    return OnGetExpandable ? OnGetExpandable(node) : !node->Children.empty();
}

// Unchanged text raises no event, and clearing the text announces nothing. Child id 1 is the
// status while the text is set.
void TVirtualDrawTree::SetAccessibleStatus(const std::wstring& text) {
    if (text == FStatus) return;
    FStatus = text;
    // Announced as an alert: readers speak it wherever their focus is.
    if (!FStatus.empty() && HandleAllocated()) NotifyAccessible(EVENT_SYSTEM_ALERT, Handle(), 1);
}

// Child id 0 is the tree itself, so rows count from 1, or from 2 while a status takes id 1. With a
// status set, the first shown row is id 2; a row that is not shown gives 0.
long TVirtualDrawTree::RowChildId(PVirtualNode node) const {
    const int index = FModel.VisibleIndex(node);
    return index < 0 ? 0 : index + 1 + (FStatus.empty() ? 0 : 1);
}

PVirtualNode TVirtualDrawTree::RowOfChildId(long id) const {
    // The inverse of RowChildId; an id out of range gives null through VisibleRow.
    return FModel.VisibleRow(static_cast<int>(id) - 1 - (FStatus.empty() ? 0 : 1));
}

void TVirtualDrawTree::NotifyRow(DWORD event, PVirtualNode node) {
    // Rows are not announced while the tree presents itself as a push button, nor when the row is
    // not shown (id 0).
    if (!HandleAllocated() || AccessibleRole == ROLE_SYSTEM_PUSHBUTTON) return;
    if (const long id = RowChildId(node)) NotifyAccessible(event, Handle(), id);
}

void TVirtualDrawTree::ClickLater(PVirtualNode node) {
    std::weak_ptr<bool> alive = FLifeToken;
    // Deferred through RunSoon; the weak token and a fresh visibility check guard against the tree
    // or the row having gone meanwhile.
    RunSoon([this, alive, node] {
        // The row may have gone meanwhile: only a row still shown is clicked.
        if (!Alive(alive) || FModel.VisibleIndex(node) < 0) return;
        RECT row = GetDisplayRect(node);
        // The centre of the row, in client coordinates.
        POINT centre{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
        if (OnNodeClick) OnNodeClick(node, centre);
    });
}

IAccessible* TVirtualDrawTree::Accessible() {
    // Created once, on first use. Each call adds a reference for the caller to release; the tree's
    // own reference is dropped in the destructor.
    if (!FAccessible) FAccessible = new TVirtualTreeAccessible(*this);
    FAccessible->AddRef();
    return FAccessible;
}

} // namespace qmo
