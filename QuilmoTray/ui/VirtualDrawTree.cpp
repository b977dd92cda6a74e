#include "ui/VirtualDrawTree.h"

#include "ui/BufferedPaint.h"

#include "ui/Form.h"
#include "ui/PopupMenu.h"
#include "ui/VirtualTreeAccessible.h"
#include "ui/VirtualTreeHintWindow.h"

#include <algorithm>

namespace {

// Posted to ourselves so that a burst of added rows updates the scroll bar once.
const UINT WM_QMO_UPDATESCROLL = WM_APP + 0x3A1;

int XOf(LPARAM lParam) { return static_cast<short>(LOWORD(lParam)); }
int YOf(LPARAM lParam) { return static_cast<short>(HIWORD(lParam)); }

TShiftState CurrentShiftState() {
    TShiftState shift = 0;
    if (::GetKeyState(VK_SHIFT) < 0) shift |= ssShift;
    if (::GetKeyState(VK_CONTROL) < 0) shift |= ssCtrl;
    if (::GetKeyState(VK_MENU) < 0) shift |= ssAlt;
    return shift;
}

void FillSolid(HDC dc, const RECT& rect, COLORREF color) {
    if (color == CLR_NONE) return;
    qmo::TGdiBrush brush(::CreateSolidBrush(color));
    ::FillRect(dc, &rect, brush.Get());
}

void FrameSolid(HDC dc, const RECT& rect, COLORREF color) {
    if (color == CLR_NONE) return;
    qmo::TGdiBrush brush(::CreateSolidBrush(color));
    ::FrameRect(dc, &rect, brush.Get());
}

} // namespace

TVirtualDrawTree::TVirtualDrawTree() : TWindowBase(L"TVirtualDrawTree") { FRoot.Expanded = true; }

TVirtualDrawTree::~TVirtualDrawTree() {
    // The owner may be half gone: no events from here on. Records go with their rows.
    FLifeToken.reset();
    OnFreeNode = nullptr;
    if (FAccessible) {
        FAccessible->Detach();
        FAccessible->Release();
        FAccessible = nullptr;
    }
    HideHint();
    FHint.reset();
    DestroyHandle();
}

// ---------------------------------------------------------------- window

void TVirtualDrawTree::CreateParams(TCreateParams& params) {
    params.Style = WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_TABSTOP;
    params.X = FLeft;
    params.Y = FTop;
    params.Width = FWidth;
    params.Height = FHeight;
    params.Parent = FInitialParent;
    params.Cursor = ::LoadCursorW(nullptr, IDC_ARROW);
}

bool TVirtualDrawTree::CreateIn(HWND parent, int x, int y, int width, int height) {
    FInitialParent = parent;
    FLeft = x;
    FTop = y;
    FWidth = width;
    FHeight = height;
    if (HandleAllocated()) {
        SetParentWindow(parent);
        return true;
    }
    if (!CreateHandle()) return false;
    UpdateScrollBar();
    return true;
}

void TVirtualDrawTree::SetParentWindow(HWND parent) {
    FInitialParent = parent;
    if (!HandleAllocated()) return;
    HideHint();
    ::SetParent(Handle(), parent);
    ::SetWindowPos(Handle(), nullptr, FLeft, FTop, FWidth, FHeight, SWP_NOZORDER | SWP_NOACTIVATE);
    Invalidate();
}

void TVirtualDrawTree::SetBounds(int x, int y, int width, int height) {
    FLeft = x;
    FTop = y;
    FWidth = width;
    FHeight = height;
    if (HandleAllocated()) ::SetWindowPos(Handle(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TVirtualDrawTree::Show() {
    if (HandleAllocated()) ::ShowWindow(Handle(), SW_SHOWNA);
}

void TVirtualDrawTree::Hide() {
    HideHint();
    if (HandleAllocated()) ::ShowWindow(Handle(), SW_HIDE);
}

bool TVirtualDrawTree::Visible() const {
    return HandleAllocated() && (::GetWindowLongPtrW(Handle(), GWL_STYLE) & WS_VISIBLE) != 0;
}

void TVirtualDrawTree::SetFont(const std::wstring& face, int pixelHeight, int weight) {
    LOGFONTW lf{};
    lf.lfHeight = -pixelHeight;
    lf.lfWeight = weight;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    face.copy(lf.lfFaceName, LF_FACESIZE - 1);
    FFont.Reset(::CreateFontIndirectW(&lf));
    Invalidate();
}

void TVirtualDrawTree::Invalidate() {
    if (HandleAllocated()) ::InvalidateRect(Handle(), nullptr, FALSE);
}

void TVirtualDrawTree::InvalidateNode(PVirtualNode node) {
    if (!HandleAllocated()) return;
    RECT row = GetDisplayRect(node);
    if (row.bottom > row.top) ::InvalidateRect(Handle(), &row, FALSE);
}

HWND TVirtualDrawTree::HintHandle() const { return FHint && FHint->Showing() ? FHint->Handle() : nullptr; }

// ---------------------------------------------------------------- rows

PVirtualNode TVirtualDrawTree::AddChild(PVirtualNode parent, std::any data) {
    TVirtualNode& owner = parent ? *parent : FRoot;
    auto node = std::make_unique<TVirtualNode>();
    node->Parent = &owner;
    node->Index = owner.Children.size();
    node->Height = FDefaultNodeHeight;
    node->Data = std::move(data);
    PVirtualNode result = node.get();
    owner.Children.push_back(std::move(node));
    if (owner.Expanded) StructureChanged();
    return result;
}

bool TVirtualDrawTree::Contains(PVirtualNode ancestor, PVirtualNode node) const {
    for (; node; node = node->Parent)
        if (node == ancestor) return true;
    return false;
}

void TVirtualDrawTree::FreeNode(TVirtualNode& node) {
    for (auto& child : node.Children) FreeNode(*child);
    if (OnFreeNode) OnFreeNode(&node);
}

void TVirtualDrawTree::DeleteNode(PVirtualNode node) {
    if (!node || node == &FRoot || !node->Parent) return;
    HideHint();
    if (Contains(node, FFocused)) FFocused = nullptr;
    if (Contains(node, FHot)) FHot = nullptr;
    if (Contains(node, FPressed)) FPressed = nullptr;
    FreeNode(*node);
    TVirtualNode& parent = *node->Parent;
    parent.Children.erase(parent.Children.begin() + static_cast<ptrdiff_t>(node->Index));
    for (size_t i = 0; i < parent.Children.size(); ++i) parent.Children[i]->Index = i;
    StructureChanged();
}

void TVirtualDrawTree::Clear() {
    HideHint();
    FFocused = FHot = FPressed = nullptr;
    for (auto& child : FRoot.Children) FreeNode(*child);
    FRoot.Children.clear();
    FOffsetY = 0;
    StructureChanged();
}

PVirtualNode TVirtualDrawTree::GetFirst() const {
    return FRoot.Children.empty() ? nullptr : FRoot.Children.front().get();
}

PVirtualNode TVirtualDrawTree::FirstChild(PVirtualNode node) {
    return node && !node->Children.empty() ? node->Children.front().get() : nullptr;
}

PVirtualNode TVirtualDrawTree::NextSibling(PVirtualNode node) {
    if (!node || !node->Parent) return nullptr;
    const auto& siblings = node->Parent->Children;
    return node->Index + 1 < siblings.size() ? siblings[node->Index + 1].get() : nullptr;
}

PVirtualNode TVirtualDrawTree::GetParent(PVirtualNode node) const {
    return node && node->Parent != &FRoot ? node->Parent : nullptr;
}

size_t TVirtualDrawTree::ChildCount(PVirtualNode node) const {
    return node ? node->Children.size() : FRoot.Children.size();
}

int TVirtualDrawTree::GetNodeLevel(PVirtualNode node) const {
    int level = -1;
    for (; node && node != &FRoot; node = node->Parent) ++level;
    return level;
}

PVirtualNode TVirtualDrawTree::GetNext(PVirtualNode node) const {
    if (!node) return nullptr;
    if (!node->Children.empty()) return node->Children.front().get();
    for (; node && node != &FRoot; node = node->Parent)
        if (PVirtualNode sibling = NextSibling(node)) return sibling;
    return nullptr;
}

PVirtualNode TVirtualDrawTree::GetFirstVisible() const { return GetFirst(); }

PVirtualNode TVirtualDrawTree::GetNextVisible(PVirtualNode node) const {
    if (!node) return nullptr;
    if (node->Expanded && !node->Children.empty()) return node->Children.front().get();
    for (; node && node != &FRoot; node = node->Parent)
        if (PVirtualNode sibling = NextSibling(node)) return sibling;
    return nullptr;
}

PVirtualNode TVirtualDrawTree::GetPreviousVisible(PVirtualNode node) const {
    if (!node || !node->Parent) return nullptr;
    if (node->Index == 0) return GetParent(node);
    PVirtualNode prev = node->Parent->Children[node->Index - 1].get();
    while (prev->Expanded && !prev->Children.empty()) prev = prev->Children.back().get();
    return prev;
}

PVirtualNode TVirtualDrawTree::GetLastVisible() const {
    if (FRoot.Children.empty()) return nullptr;
    PVirtualNode last = FRoot.Children.back().get();
    while (last->Expanded && !last->Children.empty()) last = last->Children.back().get();
    return last;
}

// ---------------------------------------------------------------- expansion

void TVirtualDrawTree::SetExpanded(PVirtualNode node, bool expanded) {
    if (!node || node == &FRoot || node->Expanded == expanded) return;
    node->Expanded = expanded;
    if (!expanded && FFocused && FFocused != node && Contains(node, FFocused)) {
        // The focus would vanish into a collapsed branch; it moves to the collapsed row instead.
        FFocused = node;
    }
    if (!expanded && Contains(node, FHot) && FHot != node) FHot = nullptr;
    HideHint();
    StructureChanged();
    UpdateScrollBar();
    NotifyRow(EVENT_OBJECT_STATECHANGE, node);
    if (expanded && OnExpanded) OnExpanded(node);
    if (!expanded && OnCollapsed) OnCollapsed(node);
}

void TVirtualDrawTree::ToggleNode(PVirtualNode node) {
    if (node) SetExpanded(node, !node->Expanded);
}

void TVirtualDrawTree::FullExpand() {
    for (PVirtualNode node = GetFirst(); node; node = GetNext(node))
        if (!node->Children.empty()) node->Expanded = true;
    StructureChanged();
    UpdateScrollBar();
}

void TVirtualDrawTree::FullCollapse() {
    for (PVirtualNode node = GetFirst(); node; node = GetNext(node)) node->Expanded = false;
    if (FFocused) {
        while (GetParent(FFocused)) FFocused = GetParent(FFocused);
    }
    FHot = nullptr;
    StructureChanged();
    UpdateScrollBar();
}

// ---------------------------------------------------------------- geometry

void TVirtualDrawTree::SetDefaultNodeHeight(int height) { FDefaultNodeHeight = std::max(1, height); }

void TVirtualDrawTree::SetNodeHeight(PVirtualNode node, int height) {
    if (!node || node == &FRoot) return;
    node->Height = std::max(0, height);
    StructureChanged();
}

void TVirtualDrawTree::SetIndent(int indent) {
    FIndent = std::max(0, indent);
    Invalidate();
}

void TVirtualDrawTree::InvalidateCache() { FCacheValid = false; }

void TVirtualDrawTree::StructureChanged() {
    InvalidateCache();
    // A list filled row by row changes its structure once per row: one invalidation now and one
    // with the scroll bar's update serve them all (each is a round trip to the window server).
    if (HandleAllocated() && !FScrollUpdatePending) {
        Invalidate();
        // A full queue loses the message: then the next change invalidates again.
        FScrollUpdatePending = ::PostMessageW(Handle(), WM_QMO_UPDATESCROLL, 0, 0) != FALSE;
    }
}

void TVirtualDrawTree::ValidateCache() {
    if (FCacheValid) return;
    FRows.clear();
    FRowTops.clear();
    int top = 0;
    for (PVirtualNode node = GetFirstVisible(); node; node = GetNextVisible(node)) {
        FRows.push_back(node);
        FRowTops.push_back(top);
        top += node->Height;
    }
    FTotalHeight = top;
    FCacheValid = true;
}

int TVirtualDrawTree::TotalHeight() {
    ValidateCache();
    return FTotalHeight;
}

int TVirtualDrawTree::RowIndexOf(PVirtualNode node) {
    ValidateCache();
    auto it = std::find(FRows.begin(), FRows.end(), node);
    return it == FRows.end() ? -1 : static_cast<int>(it - FRows.begin());
}

int TVirtualDrawTree::RowIndexAtY(int contentY) {
    ValidateCache();
    if (contentY < 0 || contentY >= FTotalHeight) return -1;
    auto it = std::upper_bound(FRowTops.begin(), FRowTops.end(), contentY);
    int index = static_cast<int>(it - FRowTops.begin()) - 1;
    // Rows of height 0 share their top with the next row; take the one that covers the point.
    while (index >= 0 && FRows[index]->Height == 0) --index;
    return index;
}

PVirtualNode TVirtualDrawTree::GetNodeAt(int x, int y) {
    if (HandleAllocated()) {
        RECT client{};
        ::GetClientRect(Handle(), &client);
        if (x < client.left || x >= client.right) return nullptr;
    }
    int index = RowIndexAtY(y + FOffsetY);
    return index < 0 ? nullptr : FRows[index];
}

RECT TVirtualDrawTree::GetDisplayRect(PVirtualNode node) {
    int index = RowIndexOf(node);
    if (index < 0) return RECT{};
    RECT client{0, 0, FWidth, FHeight};
    if (HandleAllocated()) ::GetClientRect(Handle(), &client);
    int top = FRowTops[index] - FOffsetY;
    return RECT{0, top, client.right, top + node->Height};
}

// ---------------------------------------------------------------- selection and hot row

void TVirtualDrawTree::SetFocusedNode(PVirtualNode node, bool scrollIntoView) {
    if (node == &FRoot) node = nullptr;
    if (node) {
        bool expandedAny = false;
        for (PVirtualNode p = node->Parent; p && p != &FRoot; p = p->Parent)
            if (!p->Expanded) {
                p->Expanded = true;
                expandedAny = true;
            }
        if (expandedAny) {
            StructureChanged();
            UpdateScrollBar();
        }
    }
    bool changed = node != FFocused;
    FFocused = node;
    if (scrollIntoView && node) ScrollIntoView(node);
    Invalidate();
    if (changed && node) {
        NotifyRow(EVENT_OBJECT_SELECTION, node);
        if (HasFocus()) NotifyRow(EVENT_OBJECT_FOCUS, node);
    }
    if (changed && OnFocusChanged) OnFocusChanged(node);
}

void TVirtualDrawTree::SetHotNode(PVirtualNode node) {
    if (node == FHot) return;
    PVirtualNode old = FHot;
    FHot = node;
    HideHint();
    if (HotTrack) Invalidate();
    if (OnHotChange) OnHotChange(old, node);
}

// ---------------------------------------------------------------- sorting

void TVirtualDrawTree::SortChildren(TVirtualNode& node, TSortDirection direction, bool recursive) {
    if (OnCompareNodes && node.Children.size() > 1) {
        const int sign = direction == sdDescending ? -1 : 1;
        std::stable_sort(node.Children.begin(), node.Children.end(),
                         [&](const std::unique_ptr<TVirtualNode>& a, const std::unique_ptr<TVirtualNode>& b) {
                             return sign * OnCompareNodes(a.get(), b.get()) < 0;
                         });
        for (size_t i = 0; i < node.Children.size(); ++i) node.Children[i]->Index = i;
    }
    if (recursive)
        for (auto& child : node.Children) SortChildren(*child, direction, true);
}

void TVirtualDrawTree::Sort(PVirtualNode node, TSortDirection direction, bool recursive) {
    SortChildren(node ? *node : FRoot, direction, recursive);
    InvalidateCache();
    Invalidate();
}

void TVirtualDrawTree::SortTree(TSortDirection direction) { Sort(nullptr, direction, true); }

// ---------------------------------------------------------------- scrolling

void TVirtualDrawTree::SetScrollBars(TScrollStyle style) {
    FScrollBars = style;
    if (HandleAllocated() && style == ssNone) ::ShowScrollBar(Handle(), SB_VERT, FALSE);
    UpdateScrollBar();
}

int TVirtualDrawTree::MaxOffsetY() {
    RECT client{};
    if (HandleAllocated()) ::GetClientRect(Handle(), &client);
    return std::max(0, TotalHeight() - static_cast<int>(client.bottom));
}

void TVirtualDrawTree::UpdateScrollBar() {
    if (!HandleAllocated()) return;
    FOffsetY = std::clamp(FOffsetY, 0, MaxOffsetY());
    if (FScrollBars == ssNone) return;
    RECT client{};
    ::GetClientRect(Handle(), &client);
    SCROLLINFO info{sizeof(info)};
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = std::max(0, TotalHeight() - 1);
    info.nPage = static_cast<UINT>(std::max<LONG>(0, client.bottom));
    info.nPos = FOffsetY;
    // Showing or hiding the bar resizes the client area, which comes back here through WM_SIZE.
    ::SetScrollInfo(Handle(), SB_VERT, &info, TRUE);
}

void TVirtualDrawTree::SetOffsetY(int offset) {
    offset = std::clamp(offset, 0, MaxOffsetY());
    if (offset == FOffsetY) return;
    FOffsetY = offset;
    HideHint();
    UpdateScrollBar();
    Invalidate();
}

void TVirtualDrawTree::ScrollIntoView(PVirtualNode node) {
    int index = RowIndexOf(node);
    if (index < 0 || !HandleAllocated()) return;
    RECT client{};
    ::GetClientRect(Handle(), &client);
    int top = FRowTops[index];
    int bottom = top + node->Height;
    if (top < FOffsetY) SetOffsetY(top);
    else if (bottom > FOffsetY + client.bottom) SetOffsetY(std::min(top, bottom - static_cast<int>(client.bottom)));
}

// ---------------------------------------------------------------- keys

int TVirtualDrawTree::PageRows(PVirtualNode from, bool down) {
    int index = RowIndexOf(from);
    if (index < 0) return -1;
    RECT client{};
    ::GetClientRect(Handle(), &client);
    int page = std::max<int>(1, client.bottom);
    int last = static_cast<int>(FRows.size()) - 1;
    int target;
    if (down) {
        target = RowIndexAtY(FRowTops[index] + page);
        if (target < 0) target = last;
        if (target == index && index < last) ++target;
    } else {
        target = RowIndexAtY(std::max(0, FRowTops[index] - page));
        if (target < 0) target = 0;
        if (target == index && index > 0) --target;
    }
    return target;
}

bool TVirtualDrawTree::HandleKey(WORD key) {
    PVirtualNode focused = FFocused;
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
        int index = PageRows(focused, key == VK_NEXT);
        if (index >= 0) target = FRows[index];
        break;
    }
    case VK_LEFT:
        if (!focused) return true;
        if (focused->Expanded && !focused->Children.empty()) SetExpanded(focused, false);
        else target = GetParent(focused);
        break;
    case VK_RIGHT:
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
    FHint->ShowAt(::GetAncestor(Handle(), GA_ROOT), screen, [this](HDC dc, const RECT& rect) {
        if (!FHintNode) return;
        qmo::TSelectObject font(dc, FFont ? static_cast<HGDIOBJ>(FFont.Get()) : ::GetStockObject(DEFAULT_GUI_FONT));
        ::SetBkMode(dc, TRANSPARENT);
        if (OnDrawHint) OnDrawHint(dc, FHintNode, rect);
    });
}

void TVirtualDrawTree::HideHint() {
    FHintNode = nullptr;
    if (FHint) FHint->HideHint();
}

// ---------------------------------------------------------------- context menu

void TVirtualDrawTree::HandleContextMenu(LPARAM lParam) {
    POINT screen{XOf(lParam), YOf(lParam)};
    PVirtualNode node = nullptr;
    if (lParam == -1) {
        // From the keyboard: the focused row, at its lower left corner.
        node = FFocused;
        RECT row = node ? GetDisplayRect(node) : RECT{};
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
    if (!Alive(alive)) return;
    if (menu) {
        menu->Popup(screen.x, screen.y);
        return;
    }
    if (askParent) {
        HWND parent = ::GetParent(Handle());
        if (parent) ::SendMessageW(parent, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(Handle()), lParam);
    }
}

// ---------------------------------------------------------------- painting

void TVirtualDrawTree::PaintRow(HDC dc, PVirtualNode node, int top, int width) {
    const int saved = ::SaveDC(dc);
    ::OffsetViewportOrgEx(dc, 0, top, nullptr);
    ::IntersectClipRect(dc, 0, 0, width, node->Height);

    TVTPaintInfo info;
    info.Canvas = dc;
    info.Node = node;
    info.RowRect = RECT{0, 0, width, node->Height};
    info.ContentRect = info.RowRect;
    info.ContentRect.left = GetNodeLevel(node) * FIndent;
    info.Selected = Selected(node);
    info.Hot = node == FHot;
    info.Focused = HandleAllocated() && ::GetFocus() == Handle();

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

void TVirtualDrawTree::Paint(HDC dc, const RECT& rect) {
    ValidateCache();
    // Drawn off screen first so rows do not flicker while the owner draws them.
    PaintBuffered(Handle(), dc, rect, [&](HDC canvas, const RECT& client) {
        qmo::TGdiBrush background(::CreateSolidBrush(Colors.Background));
        ::FillRect(canvas, &client, background.Get());
        int first = RowIndexAtY(std::max(0, static_cast<int>(rect.top) + FOffsetY));
        if (first < 0)
            first = FRows.empty() || rect.top + FOffsetY >= FTotalHeight ? static_cast<int>(FRows.size()) : 0;
        for (size_t i = static_cast<size_t>(first); i < FRows.size(); ++i) {
            int top = FRowTops[i] - FOffsetY;
            if (top >= rect.bottom) break;
            if (FRows[i]->Height > 0) PaintRow(canvas, FRows[i], top, client.right);
        }
        if (OnAfterPaint) OnAfterPaint(canvas, client);
    });
}

// ---------------------------------------------------------------- messages

LRESULT TVirtualDrawTree::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    std::weak_ptr<bool> alive = FLifeToken;
    switch (msg) {
    case WM_ERASEBKGND:
        return 1;
    case WM_GETDLGCODE:
        // Not Tab: it moves the focus on to the form's next control.
        return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case WM_QMO_UPDATESCROLL:
        FScrollUpdatePending = false;
        UpdateScrollBar();
        Invalidate();
        return 0;
    case WM_SIZE:
        UpdateScrollBar();
        Invalidate();
        return 0;
    case WM_WINDOWPOSCHANGED: {
        const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
        if (!(pos->flags & SWP_NOMOVE)) {
            FLeft = pos->x;
            FTop = pos->y;
        }
        if (!(pos->flags & SWP_NOSIZE)) {
            FWidth = pos->cx;
            FHeight = pos->cy;
        }
        return DefaultHandler(msg, wParam, lParam);
    }
    case WM_SETFOCUS:
        // A focus that did not come with a click came from the keyboard (Tab, arrows).
        FFocusCues = ::GetKeyState(VK_LBUTTON) >= 0 && ::GetKeyState(VK_RBUTTON) >= 0;
        Invalidate();
        if (FFocusCues && !FFocused) {
            if (PVirtualNode first = GetFirstVisible()) SetFocusedNode(first, true);
            if (!Alive(alive)) return 0;
        } else if (FFocused) {
            NotifyRow(EVENT_OBJECT_FOCUS, FFocused);
        }
        return 0;
    case WM_KILLFOCUS:
        Invalidate();
        return 0;
    case WM_GETOBJECT:
        if (static_cast<LONG>(lParam) == OBJID_CLIENT) {
            IAccessible* object = Accessible();
            const LRESULT result = AnswerGetObject(wParam, lParam, object);
            if (object) object->Release();
            if (result) return result;
        }
        return DefaultHandler(msg, wParam, lParam);
    case WM_KEYDOWN: {
        HideHint();
        if (!FFocusCues) {
            FFocusCues = true;
            Invalidate();
        }
        WORD key = static_cast<WORD>(wParam);
        // The form holding the tree sees the key first; it may end the tree or its own window.
        const bool used = TForm::PreviewKeyDown(Handle(), key, TForm::KeyShiftState(msg, lParam));
        if (!Alive(alive) || used) return 0;
        bool doDefault = true;
        if (OnKeyAction) OnKeyAction(key, CurrentShiftState(), doDefault);
        if (!Alive(alive)) return 0;
        if (doDefault && !HandleKey(key)) return DefaultHandler(msg, key, lParam);
        return 0;
    }
    case WM_CHAR: {
        wchar_t ch = static_cast<wchar_t>(wParam);
        const bool used = TForm::PreviewKeyPress(Handle(), ch);
        if (!Alive(alive) || used) return 0;
        return DefaultHandler(msg, ch, lParam);
    }
    case WM_MOUSEMOVE: {
        if (!FTrackingMouse) {
            TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE | TME_HOVER, Handle(), HintDelay};
            FTrackingMouse = ::TrackMouseEvent(&track) != FALSE;
        }
        PVirtualNode before = FHot;
        SetHotNode(GetNodeAt(XOf(lParam), YOf(lParam)));
        if (!Alive(alive)) return 0;
        if (FHot != before) {
            // The cursor follows the new row at once, not at the next move.
            HCURSOR cursor = ::LoadCursorW(nullptr, IDC_ARROW);
            if (OnGetCursor) OnGetCursor(cursor);
            if (!Alive(alive)) return 0;
            if (::GetCapture() == nullptr || ::GetCapture() == Handle()) ::SetCursor(cursor);
            // A new row: the hint waits for the mouse to rest again.
            TRACKMOUSEEVENT track{sizeof(track), TME_HOVER, Handle(), HintDelay};
            ::TrackMouseEvent(&track);
        }
        return 0;
    }
    case WM_MOUSEHOVER:
        if (ShowHint && FHot) ShowHintFor(FHot);
        return 0;
    case WM_MOUSELEAVE:
        FTrackingMouse = false;
        HideHint();
        SetHotNode(nullptr);
        return 0;
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == Handle() && LOWORD(lParam) == HTCLIENT) {
            HCURSOR cursor = ::LoadCursorW(nullptr, IDC_ARROW);
            if (OnGetCursor) OnGetCursor(cursor);
            if (!Alive(alive)) return TRUE;
            ::SetCursor(cursor);
            return TRUE;
        }
        return DefaultHandler(msg, wParam, lParam);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        HideHint();
        FFocusCues = false;
        if (::GetFocus() != Handle()) ::SetFocus(Handle());
        if (!Alive(alive)) return 0;
        PVirtualNode node = GetNodeAt(XOf(lParam), YOf(lParam));
        FPressed = node;
        if (node) SetFocusedNode(node, true);
        if (!Alive(alive)) return 0;
        ::SetCapture(Handle());
        return 0;
    }
    case WM_LBUTTONUP: {
        POINT pt{XOf(lParam), YOf(lParam)};
        PVirtualNode pressed = FPressed;
        FPressed = nullptr;
        if (::GetCapture() == Handle()) ::ReleaseCapture();
        if (!Alive(alive)) return 0;
        PVirtualNode node = GetNodeAt(pt.x, pt.y);
        if (node && node == pressed && OnNodeClick) OnNodeClick(node, pt);
        return 0;
    }
    case WM_RBUTTONDOWN:
        HideHint();
        FFocusCues = false;
        if (::GetFocus() != Handle()) ::SetFocus(Handle());
        return 0;
    case WM_CONTEXTMENU:
        HideHint();
        HandleContextMenu(lParam);
        return 0;
    case WM_MOUSEWHEEL: {
        HideHint();
        UINT lines = 3;
        ::SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0);
        RECT client{};
        ::GetClientRect(Handle(), &client);
        FWheelRemainder += GET_WHEEL_DELTA_WPARAM(wParam);
        if (lines == WHEEL_PAGESCROLL) {
            int pages = FWheelRemainder / WHEEL_DELTA;
            FWheelRemainder -= pages * WHEEL_DELTA;
            SetOffsetY(FOffsetY - pages * static_cast<int>(client.bottom));
        } else if (lines > 0) {
            int steps = FWheelRemainder * static_cast<int>(lines) / WHEEL_DELTA;
            FWheelRemainder -= steps * WHEEL_DELTA / static_cast<int>(lines);
            SetOffsetY(FOffsetY - steps * FDefaultNodeHeight);
        }
        return 0;
    }
    case WM_VSCROLL: {
        RECT client{};
        ::GetClientRect(Handle(), &client);
        int offset = FOffsetY;
        switch (LOWORD(wParam)) {
        case SB_LINEUP:
            offset -= FDefaultNodeHeight;
            break;
        case SB_LINEDOWN:
            offset += FDefaultNodeHeight;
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
    case WM_DESTROY:
        HideHint();
        return DefaultHandler(msg, wParam, lParam);
    default:
        return TWindowBase::WndProc(msg, wParam, lParam);
    }
}

// ---------------------------------------------------------------- readers

bool TVirtualDrawTree::HasFocus() const { return HandleAllocated() && ::GetFocus() == Handle(); }

std::wstring TVirtualDrawTree::NodeText(PVirtualNode node) const {
    return node && OnGetText ? OnGetText(node) : std::wstring();
}

bool TVirtualDrawTree::Expandable(PVirtualNode node) const {
    if (!node) return false;
    return OnGetExpandable ? OnGetExpandable(node) : !node->Children.empty();
}

void TVirtualDrawTree::SetAccessibleStatus(const std::wstring& text) {
    if (text == FStatus) return;
    FStatus = text;
    // Announced as an alert: readers speak it wherever their focus is.
    if (!FStatus.empty() && HandleAllocated()) NotifyAccessible(EVENT_SYSTEM_ALERT, Handle(), 1);
}

long TVirtualDrawTree::RowChildId(PVirtualNode node) {
    const int index = VisibleIndex(node);
    return index < 0 ? 0 : index + 1 + (FStatus.empty() ? 0 : 1);
}

PVirtualNode TVirtualDrawTree::RowOfChildId(long id) {
    return VisibleRow(static_cast<int>(id) - 1 - (FStatus.empty() ? 0 : 1));
}

int TVirtualDrawTree::VisibleCount() {
    ValidateCache();
    return static_cast<int>(FRows.size());
}

PVirtualNode TVirtualDrawTree::VisibleRow(int index) {
    ValidateCache();
    return index >= 0 && index < static_cast<int>(FRows.size()) ? FRows[static_cast<size_t>(index)] : nullptr;
}

int TVirtualDrawTree::VisibleIndex(PVirtualNode node) { return node ? RowIndexOf(node) : -1; }

void TVirtualDrawTree::NotifyRow(DWORD event, PVirtualNode node) {
    if (!HandleAllocated() || AccessibleRole == ROLE_SYSTEM_PUSHBUTTON) return;
    if (const long id = RowChildId(node)) NotifyAccessible(event, Handle(), id);
}

void TVirtualDrawTree::ClickLater(PVirtualNode node) {
    std::weak_ptr<bool> alive = FLifeToken;
    RunSoon([this, alive, node] {
        // The row may have gone meanwhile: only a row still shown is clicked.
        if (!Alive(alive) || VisibleIndex(node) < 0) return;
        RECT row = GetDisplayRect(node);
        POINT centre{(row.left + row.right) / 2, (row.top + row.bottom) / 2};
        if (OnNodeClick) OnNodeClick(node, centre);
    });
}

IAccessible* TVirtualDrawTree::Accessible() {
    if (!FAccessible) FAccessible = new TVirtualTreeAccessible(*this);
    FAccessible->AddRef();
    return FAccessible;
}
