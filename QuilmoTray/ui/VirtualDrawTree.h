// An owner-drawn tree control: rows that each hold a record of the owner's choice, child rows
// shown in place below an expanded row, per-row heights, hot tracking, full-row single selection,
// a stable sort with the owner's comparison, keyboard and mouse handling with hooks, hints drawn
// by the owner, an optional vertical scroll bar and wheel scrolling. The lists of the start menu
// (recent programs, All Programs, search results) are all built on it; it knows nothing of them.
//
// Rows are drawn only by the owner (OnDrawNode); the control paints the background, the
// selection and hot colours behind each row and nothing else: no expand buttons, no lines.
// Rows always span the client width, so there is no horizontal scrolling.
//
// The rows themselves, their expansion, sort, focus and hot row live in a TTreeRowModel, which
// has no window; this control shows it, scrolls it and turns the mouse and keys into changes of it.
//
// The control is a child window created in a parent; the object owns its window and its row model (and so the rows and their
// records). User-interface thread only. Event handlers may delete rows or close the host window;
// the control touches nothing of itself after a handler that destroyed it.
#pragma once

#include "ui/TreeRowModel.h"
#include "ui/WindowBase.h"
#include "UniqueHandle.h"

#include <windows.h>
#include <commctrl.h>
#include <oleacc.h>

#include <any>
#include <functional>
#include <memory>
#include <string>

namespace qmo {

class TPopupMenu;
class TVirtualTreeHintWindow;
class TVirtualTreeAccessible;

// Flags that are or-ed together into a TShiftState, so a plain enum.
enum TShiftFlag : unsigned { ssShift = 1, ssAlt = 2, ssCtrl = 4 };
using TShiftState = unsigned;

enum class TScrollStyle { None, Vertical };

// What the owner needs to draw one row. The DC's origin is the row's top-left corner and it is
// clipped to the row; the tree's font and text colour are selected, the background mode is
// transparent.
struct TVTPaintInfo {
    HDC Canvas = nullptr;
    PVirtualNode Node = nullptr;
    RECT ContentRect{}; // the row without its indent, relative to the row
    RECT RowRect{}; // the whole row, relative to the row
    bool Selected = false;
    bool Hot = false;
    bool Focused = false; // the tree has the keyboard focus
};

// Colours behind the rows; CLR_NONE draws nothing. The selection colours default to the window
// colour, so a selected row looks like any other unless the owner chooses otherwise.
struct TVTColors {
    COLORREF Background = ::GetSysColor(COLOR_WINDOW);
    COLORREF Text = ::GetSysColor(COLOR_WINDOWTEXT);
    COLORREF FocusedSelection = ::GetSysColor(COLOR_WINDOW);
    COLORREF FocusedSelectionBorder = ::GetSysColor(COLOR_WINDOW);
    COLORREF UnfocusedSelection = ::GetSysColor(COLOR_WINDOW);
    COLORREF UnfocusedSelectionBorder = ::GetSysColor(COLOR_WINDOW);
    COLORREF Hot = RGB(229, 243, 251);
    COLORREF HotBorder = RGB(112, 192, 231);
};

class TVirtualDrawTree : public TWindowBase {
public:
    TVirtualDrawTree();
    ~TVirtualDrawTree() override;

    // --- the window ---
    // Creates the window as a child of `parent` at the given client position; with no parent, as
    // a hidden top-level window.
    bool CreateIn(HWND parent, int x, int y, int width, int height);
    void SetBounds(int x, int y, int width, int height);
    void Show();
    void Hide();
    // The font rows are drawn with (the tree keeps its own copy).
    void SetFont(const std::wstring& face, int pixelHeight, int weight = FW_NORMAL);
    [[nodiscard]] HFONT Font() const noexcept { return FFont.Get(); }

    // --- rows (TTreeRowModel holds them; these keep the window in step) ---
    PVirtualNode AddChild(PVirtualNode parent, std::any data = {});
    // Deletes a row with all its children (OnFreeNode for each, children first).
    void DeleteNode(PVirtualNode node);
    void Clear();
    template <typename T>
    [[nodiscard]] static T* GetNodeData(PVirtualNode node) {
        return TTreeRowModel::GetNodeData<T>(node);
    }
    [[nodiscard]] PVirtualNode GetFirst() const { return FModel.GetFirst(); }
    // Every row in display order, whether shown or not (children after their parent).
    [[nodiscard]] PVirtualNode GetNext(PVirtualNode node) const { return FModel.GetNext(node); }
    // Rows that are shown (all their ancestors expanded).
    [[nodiscard]] PVirtualNode GetFirstVisible() const { return FModel.GetFirstVisible(); }
    [[nodiscard]] PVirtualNode GetNextVisible(PVirtualNode node) const { return FModel.GetNextVisible(node); }
    [[nodiscard]] PVirtualNode GetPreviousVisible(PVirtualNode node) const { return FModel.GetPreviousVisible(node); }
    [[nodiscard]] PVirtualNode GetLastVisible() const { return FModel.GetLastVisible(); }
    [[nodiscard]] static PVirtualNode FirstChild(PVirtualNode node) { return TTreeRowModel::FirstChild(node); }
    [[nodiscard]] static PVirtualNode NextSibling(PVirtualNode node) { return TTreeRowModel::NextSibling(node); }
    // The parent row, or null for a top-level row.
    [[nodiscard]] PVirtualNode GetParent(PVirtualNode node) const { return FModel.GetParent(node); }
    [[nodiscard]] size_t RootNodeCount() const noexcept { return FModel.RootNodeCount(); }
    [[nodiscard]] size_t ChildCount(PVirtualNode node) const { return FModel.ChildCount(node); }
    // Depth of a row: 0 for top-level rows.
    [[nodiscard]] int GetNodeLevel(PVirtualNode node) const { return FModel.GetNodeLevel(node); }

    // --- expansion ---
    [[nodiscard]] bool Expanded(PVirtualNode node) const { return FModel.Expanded(node); }
    void SetExpanded(PVirtualNode node, bool expanded);
    void ToggleNode(PVirtualNode node);

    // --- geometry ---
    [[nodiscard]] int DefaultNodeHeight() const noexcept { return FModel.DefaultNodeHeight(); }
    // Applies to rows added afterwards.
    void SetDefaultNodeHeight(int height) { FModel.SetDefaultNodeHeight(height); }
    [[nodiscard]] int NodeHeight(PVirtualNode node) const { return FModel.NodeHeight(node); }
    void SetNodeHeight(PVirtualNode node, int height);
    // Horizontal offset of each level of child rows; kDefaultIndent unless set (pixels at 96 dpi:
    // an owner on a larger scale sets it scaled).
    static constexpr int kDefaultIndent = 18;
    [[nodiscard]] int Indent() const noexcept { return FIndent; }
    void SetIndent(int indent);
    // The row at a client point, or null.
    [[nodiscard]] PVirtualNode GetNodeAt(int x, int y) const;
    // The row's rectangle in client coordinates (empty when the row is not shown).
    [[nodiscard]] RECT GetDisplayRect(PVirtualNode node) const;

    // --- selection, focus, hot row ---
    [[nodiscard]] PVirtualNode FocusedNode() const noexcept { return FModel.Focused(); }
    // Focuses and selects the row (single selection); makes its ancestors expanded.
    void SetFocusedNode(PVirtualNode node, bool scrollIntoView = true);
    [[nodiscard]] bool Selected(PVirtualNode node) const { return FModel.Selected(node); }
    [[nodiscard]] PVirtualNode HotNode() const noexcept { return FModel.Hot(); }

    // --- sorting ---
    // Sorts every level with OnCompareNodes; rows that compare equal keep their order.
    // Descending reverses the comparison's result.
    void SortTree(TSortDirection direction);

    // --- scrolling ---
    void SetScrollBars(TScrollStyle style);
    [[nodiscard]] int OffsetY() const noexcept { return FOffsetY; }

    // --- looks ---
    TVTColors Colors;
    bool HotTrack = true;
    bool ShowHint = false;
    // Repaints the control, or one row of it.
    void Invalidate();
    void InvalidateNode(PVirtualNode node);

    // --- events ---
    std::function<void(const TVTPaintInfo& info)> OnDrawNode;
    // After all rows, on the same DC in client coordinates.
    std::function<void(HDC dc, const RECT& client)> OnAfterPaint;
    // < 0 when node1 goes before node2, 0 when equal.
    TTreeRowModel::TCompare OnCompareNodes;
    TTreeRowModel::TFreeNode OnFreeNode;
    // Before the tree's own key handling; clear doDefault to stop it. The key may be changed.
    std::function<void(WORD& key, TShiftState shift, bool& doDefault)> OnKeyAction;
    // A click (button down and up on the same row).
    std::function<void(PVirtualNode node, POINT clientPos)> OnNodeClick;
    // Context menu for a row (null: empty space) at a screen point. Set `menu` to have the tree
    // pop it up; leave `askParent` set (the default) and no menu to pass the request on to the
    // parent window.
    std::function<void(PVirtualNode node, POINT screenPos, bool& askParent, TPopupMenu*& menu)> OnGetPopupMenu;
    // The mouse cursor over the client area; `cursor` comes in as the arrow.
    std::function<void(HCURSOR& cursor)> OnGetCursor;
    std::function<void(PVirtualNode oldNode, PVirtualNode newNode)> OnHotChange;
    // The hint's size: `rect` comes in at 0,0 with a default size.
    std::function<void(PVirtualNode node, RECT& rect)> OnGetHintSize;
    std::function<void(HDC dc, PVirtualNode node, const RECT& rect)> OnDrawHint;

    // The hint window while a hint is shown, else null.
    [[nodiscard]] HWND HintHandle() const;

    // --- keyboard focus and readers ---
    // Whether the tree has the keyboard focus. While it has it after a key (not a click), the
    // focused row is drawn with the hot colours, so a keyboard user sees where the focus is; a
    // tree entered by the keyboard without a focused row focuses its first one.
    [[nodiscard]] bool HasFocus() const;
    // The role readers are given: ROLE_SYSTEM_LIST (rows are list items), ROLE_SYSTEM_OUTLINE
    // (outline items) or ROLE_SYSTEM_PUSHBUTTON (a one-row tree used as a button, named after
    // its row; no row objects).
    long AccessibleRole = ROLE_SYSTEM_LIST;
    std::wstring AccessibleName;
    // A row's text for readers; unset or empty: the row has no name.
    std::function<std::wstring(PVirtualNode node)> OnGetText;
    // Whether a row can be expanded although it may have no children yet (a folder not loaded);
    // unset: the rows with children.
    std::function<bool(PVirtualNode node)> OnGetExpandable;
    [[nodiscard]] std::wstring NodeText(PVirtualNode node) const;
    [[nodiscard]] bool Expandable(PVirtualNode node) const;
    // A short text readers announce (a search's count or "No items found."); while it is not
    // empty it is the first element, before the rows, so that its id stays the same while rows
    // are added.
    void SetAccessibleStatus(const std::wstring& text);
    [[nodiscard]] const std::wstring& AccessibleStatus() const noexcept { return FStatus; }
    // The number of shown rows.
    [[nodiscard]] int VisibleCount() const { return FModel.VisibleCount(); }
    // Readers' child ids of the shown rows (after the status) and back: 0 and null for none.
    [[nodiscard]] long RowChildId(PVirtualNode node) const;
    [[nodiscard]] PVirtualNode RowOfChildId(long id) const;
    // What a click on the row does, run after the current message (a reader's default action).
    void ClickLater(PVirtualNode node);
    // The object readers get for the client area: a new reference.
    [[nodiscard]] IAccessible* Accessible();

protected:
    void CreateParams(TCreateParams& params) override;
    // Hands each message to its handler below; the rest go to the base.
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& rect) override;

private:
    // One per message; each returns what the window procedure returns.
    LRESULT WMEraseBkgnd();
    LRESULT WMGetDlgCode();
    LRESULT WMUpdateScroll();
    LRESULT WMSize();
    LRESULT WMWindowPosChanged(WPARAM wParam, LPARAM lParam);
    LRESULT WMSetFocus();
    LRESULT WMKillFocus();
    LRESULT WMGetObject(WPARAM wParam, LPARAM lParam);
    LRESULT WMKeyDown(WORD key, LPARAM lParam);
    LRESULT WMChar(wchar_t ch, LPARAM lParam);
    LRESULT WMMouseMove(POINT pt);
    LRESULT WMMouseHover();
    LRESULT WMMouseLeave();
    LRESULT WMSetCursor(WPARAM wParam, LPARAM lParam);
    LRESULT WMLButtonDown(POINT pt);
    LRESULT WMLButtonUp(POINT pt);
    LRESULT WMRButtonDown();
    LRESULT WMContextMenu(LPARAM lParam);
    LRESULT WMMouseWheel(int delta);
    LRESULT WMVScroll(int code);
    LRESULT WMDestroy(WPARAM wParam, LPARAM lParam);

    // The window's part of a change to the shown rows: a repaint and a scroll-bar update, once
    // for a burst of changes.
    void StructureChanged();
    void UpdateScrollBar();
    [[nodiscard]] int MaxOffsetY() const;
    // Scrolls to the given pixel offset of the first shown row (clamped).
    void SetOffsetY(int offset);
    void ScrollIntoView(PVirtualNode node);
    void SetHotNode(PVirtualNode node);
    void ShowHintFor(PVirtualNode node);
    void HideHint();
    [[nodiscard]] bool HandleKey(WORD key);
    [[nodiscard]] int PageRows(PVirtualNode from, bool down) const;
    void PaintRow(HDC dc, PVirtualNode node, int top, int width);
    [[nodiscard]] bool Alive(const std::weak_ptr<bool>& token) const { return !token.expired(); }
    void NotifyRow(DWORD event, PVirtualNode node);

    TTreeRowModel FModel;
    PVirtualNode FPressed = nullptr; // the row the left button went down on
    int FIndent = kDefaultIndent;
    int FOffsetY = 0;
    int FWheelRemainder = 0;
    TScrollStyle FScrollBars = TScrollStyle::Vertical;
    bool FTrackingMouse = false;
    bool FScrollUpdatePending = false;
    PVirtualNode FHintNode = nullptr;
    int FLeft = 0, FTop = 0, FWidth = 200, FHeight = 200;
    HWND FInitialParent = nullptr;
    qmo::TGdiFont FFont;
    std::unique_ptr<TVirtualTreeHintWindow> FHint;
    bool FFocusCues = false; // the focus came by the keyboard: show it
    std::wstring FStatus;
    TVirtualTreeAccessible* FAccessible = nullptr; // one reference, held until the tree dies
    // Expires when the object dies, so code after an event handler can tell.
    std::shared_ptr<bool> FLifeToken = std::make_shared<bool>(true);
};

} // namespace qmo
