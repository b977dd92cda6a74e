/*
 * Implements the form base: it keeps the caption and bounds until the window exists, turns
 * WM_CLOSE into a chosen close action, defers self-deletion through a registered message, and
 * routes keys. Controls call the static PreviewKeyDown and PreviewKeyPress, which find the form
 * through the control's root window, let KeyPreview handlers see the key first, then move the
 * focus on Tab through SelectNext. SelectNext rebuilds the tab-stop list from the live window tree
 * on every call, so it follows whatever is visible, enabled and uncovered at that moment. The host
 * from UIHost() is consulted on close, on creation parameters and on destruction.
 */
#include "ui/Form.h"

#include "ui/UIHost.h"

#include <vector>

namespace qmo {

namespace {

// Registered once per process through the function-local static, so every call returns the same
// id. Because it is not a compile-time constant, WndProc has to match it in its default branch
// rather than with a case label.
UINT DeleteLaterMessage() {
    static const UINT msg = ::RegisterWindowMessageW(L"QuilmoFormDeleteLater");
    return msg;
}

// The form whose window holds `control`, or null.
TForm* FormOf(HWND control) {
    // GA_ROOT yields the top-level window, so a control nested in containers still finds its form.
    // The dynamic_cast gives null when that window's object is not a TForm.
    if (!control || !::IsWindow(control)) return nullptr;
    return dynamic_cast<TForm*>(TWindowBase::FromHandle(::GetAncestor(control, GA_ROOT)));
}

// Asks the control itself whether it handles Tab; an edit box with DLGC_WANTTAB, for example,
// keeps Tab for its own use instead of losing the focus.
bool WantsTab(HWND control) {
    const LRESULT code = ::SendMessageW(control, WM_GETDLGCODE, VK_TAB, 0);
    return (code & (DLGC_WANTTAB | DLGC_WANTALLKEYS)) != 0;
}

// A control lying under another one (the search results cover the rows below them) cannot be
// seen, so it is no tab stop even though it is visible.
bool Uncovered(HWND control) {
    HWND parent = ::GetParent(control);
    RECT r{};
    if (!parent || !::GetWindowRect(control, &r)) return true;
    // Only the centre is tested, so a control that is partly covered but has its centre showing
    // still counts as a tab stop.
    POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ::ScreenToClient(parent, &centre);
    return ::ChildWindowFromPointEx(parent, centre, CWP_SKIPINVISIBLE | CWP_SKIPTRANSPARENT) == control;
}

// The tab stops below `parent` in tab order (the z-order), entering control containers.
void CollectTabStops(HWND parent, std::vector<HWND>& stops) {
    // GW_CHILD followed by GW_HWNDNEXT walks from the top of the z-order down, which is the tab
    // order. A hidden or disabled child is skipped together with everything under it, and a tab
    // stop that is also a control parent is not entered.
    for (HWND child = ::GetWindow(parent, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (!::IsWindowVisible(child) || !::IsWindowEnabled(child)) continue;
        const LONG_PTR style = ::GetWindowLongPtrW(child, GWL_STYLE);
        if ((style & WS_TABSTOP) && Uncovered(child)) stops.push_back(child);
        else if (::GetWindowLongPtrW(child, GWL_EXSTYLE) & WS_EX_CONTROLPARENT) CollectTabStops(child, stops);
    }
}

} // namespace

TForm::TForm(std::wstring className) : TWindowBase(std::move(className)) {}

TForm::~TForm() {
    // Tells the host that the form is gone so that it drops its pointer to this object.
    if (TUIHost* host = UIHost()) host->FormGone(this);
}

std::wstring TForm::Caption() const {
    if (!HandleAllocated()) return FCaption;
    // The buffer gets length + 1 characters for the terminator, and the result is cut to the count
    // actually copied, which can be shorter than the reported length.
    int length = ::GetWindowTextLengthW(Handle());
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(Handle(), text.data(), length + 1)));
    return text;
}

void TForm::SetCaption(const std::wstring& caption) {
    FCaption = caption;
    if (HandleAllocated()) ::SetWindowTextW(Handle(), caption.c_str());
}

// The values are stored even while the window exists, so a window created later uses the latest
// bounds.
void TForm::SetBounds(int x, int y, int width, int height) {
    FLeft = x;
    FTop = y;
    FWidth = width;
    FHeight = height;
    if (HandleAllocated()) ::SetWindowPos(Handle(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Show() {
    // When CreateHandle fails nothing is shown.
    if (CreateHandle()) ::ShowWindow(Handle(), SW_SHOW);
}

void TForm::Hide() {
    if (HandleAllocated()) ::ShowWindow(Handle(), SW_HIDE);
}

bool TForm::Visible() const { return HandleAllocated() && ::IsWindowVisible(Handle()); }

void TForm::Close() {
    // Hide is the default, and DoClose (OnClose) may change it; None stops the close right here.
    TCloseAction action = TCloseAction::Hide;
    DoClose(action);
    if (action == TCloseAction::None) return;
    // When the host reports that this close ends its loop, the chosen action is not carried out
    // here.
    if (TUIHost* host = UIHost(); host && host->CloseEndsLoop(this)) return;
    switch (action) {
    case TCloseAction::Hide:
        Hide();
        break;
    case TCloseAction::Minimize:
        if (HandleAllocated()) ::ShowWindow(Handle(), SW_MINIMIZE);
        break;
    case TCloseAction::Free:
        DeleteLater();
        break;
    default:
        break;
    }
}

// Posting defers the destruction until the current message has been handled, so the object is not
// destroyed while its own handlers are still on the stack. Without a window the object is deleted
// at once, and the caller must not touch it afterwards.
void TForm::DeleteLater() {
    if (HandleAllocated()) {
        ::PostMessageW(Handle(), DeleteLaterMessage(), 0, 0);
    } else {
        delete this;
    }
}

void TForm::DoCreate() {
    // FormCreate runs before OnCreate, and DoDestroy runs in the reverse order, so the form's own
    // set-up surrounds the event handlers.
    FormCreate();
    if (OnCreate) OnCreate();
}

void TForm::DoDestroy() {
    if (OnDestroy) OnDestroy();
    FormDestroy();
}

void TForm::DoClose(TCloseAction& action) {
    if (OnClose) OnClose(action);
}

void TForm::DoKeyDown(WORD& key, UINT shift) {
    if (OnKeyDown) OnKeyDown(key, shift);
}

void TForm::DoKeyPress(wchar_t& key) {
    if (OnKeyPress) OnKeyPress(key);
}

UINT TForm::KeyShiftState(UINT msg, LPARAM lParam) {
    UINT shift = 0;
    // GetKeyState is negative while the key is held down (its high bit is set).
    if (::GetKeyState(VK_SHIFT) < 0) shift |= MK_SHIFT;
    if (::GetKeyState(VK_CONTROL) < 0) shift |= MK_CONTROL;
    // Bit 29 of a key message's lParam is the context code, which is set while Alt is down.
    if (msg == WM_SYSKEYDOWN || msg == WM_SYSKEYUP || (lParam & (1 << 29)) != 0) shift |= kShiftAlt;
    return shift;
}

bool TForm::PreviewKeyDown(HWND control, WORD& key, UINT shift) {
    // Returns false, leaving the key to the control, when the control belongs to no form.
    TForm* form = FormOf(control);
    if (!form) return false;
    if (form->KeyPreview) {
        form->DoKeyDown(key, shift);
        if (key == 0) return true;
        // The handler may have closed what held the control.
        form = FormOf(control);
        if (!form) return true;
    }
    // Ctrl+Tab and Alt+Tab are left alone; a plain Tab or Shift+Tab that the control does not want
    // moves the focus, and the key is used up even when the form has no tab stop.
    if (key == VK_TAB && !(shift & (MK_CONTROL | kShiftAlt)) && !WantsTab(control)) {
        (void)form->SelectNext(control, !(shift & MK_SHIFT));
        key = 0;
        return true;
    }
    return false;
}

bool TForm::PreviewKeyPress(HWND control, wchar_t& key) {
    // Mirrors PreviewKeyDown for characters: KeyPreview first, then the form is looked up again in
    // case the handler closed it.
    TForm* form = FormOf(control);
    if (!form) return false;
    if (form->KeyPreview) {
        form->DoKeyPress(key);
        if (key == 0) return true;
        if (!FormOf(control)) return true;
    }
    // The character of a Tab that already moved the focus; a box would only beep at it.
    if (key == L'\t' && !WantsTab(control)) {
        key = 0;
        return true;
    }
    return false;
}

// The last stop that is the current window or contains it is taken as the current position, so the
// focus inside a container-stop counts as that stop. Example with 3 stops: forward from index 2
// gives (2 + 1) % 3 = 0, and backward from index 0 gives (0 + 2) % 3 = 2. When no stop matches,
// forward starts at the first stop and backward at the last one.
bool TForm::SelectNext(HWND current, bool forward) {
    if (!HandleAllocated()) return false;
    std::vector<HWND> stops;
    CollectTabStops(Handle(), stops);
    if (stops.empty()) return false;
    const auto count = static_cast<std::ptrdiff_t>(stops.size());
    std::ptrdiff_t at = -1;
    for (std::ptrdiff_t i = 0; i < count; ++i)
        if (stops[i] == current || ::IsChild(stops[i], current)) at = i;
    std::ptrdiff_t next = at < 0 ? (forward ? 0 : count - 1) : (at + (forward ? 1 : count - 1)) % count;
    ::SetFocus(stops[static_cast<size_t>(next)]);
    return true;
}

void TForm::Paint(HDC dc, const RECT& rect) {
    if (OnPaint) OnPaint(dc, rect);
}

void TForm::CreateParams(TCreateParams& params) {
    params.Caption = FCaption;
    params.Style = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
    params.X = FLeft;
    params.Y = FTop;
    params.Width = FWidth;
    params.Height = FHeight;
    params.ClassStyle = CS_DBLCLKS;
    // Win32 takes a system colour as a class brush when it is given as the colour index plus one.
    params.Background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    params.Cursor = ::LoadCursorW(nullptr, IDC_ARROW);
    TUIHost* host = UIHost();
    if (!host) return;
    // The main form gets WS_EX_APPWINDOW; every other form gets the host's FormOwner() as its
    // Parent.
    if (host->IsMainForm(this)) params.ExStyle |= WS_EX_APPWINDOW;
    else params.Parent = host->FormOwner();
}

LRESULT TForm::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
    case WM_CREATE:
        DoCreate();
        break;
    case WM_DESTROY:
        DoDestroy();
        break;
    case WM_CLOSE:
        Close();
        // Returning 0 keeps the default handling from destroying the window; Close decides what
        // happens instead.
        return 0;
    case WM_KEYDOWN: {
        // Keys of the form itself, when no control of it has the focus.
        WORD key = static_cast<WORD>(wParam);
        const UINT shift = KeyShiftState(msg, lParam);
        DoKeyDown(key, shift);
        if (key == 0) return 0;
        // The form itself is passed as the current window, and it matches no stop, so Tab goes to
        // the first stop and Shift+Tab to the last one.
        if (key == VK_TAB && !(shift & (MK_CONTROL | kShiftAlt)) && SelectNext(Handle(), !(shift & MK_SHIFT))) return 0;
        // A handler may have replaced the key, and the base class then receives the replaced
        // value.
        wParam = key;
        break;
    }
    case WM_CHAR: {
        wchar_t key = static_cast<wchar_t>(wParam);
        DoKeyPress(key);
        if (key == 0) return 0;
        wParam = key;
        break;
    }
    default:
        if (msg == DeleteLaterMessage()) {
            // The window is destroyed here, after the posted message has come back round, so no
            // handler of the message that asked for DeleteLater is still running.
            SetFreeOnDestroy(true);
            DestroyHandle();
            return 0;
        }
        break;
    }
    return TWindowBase::WndProc(msg, wParam, lParam);
}

} // namespace qmo
