/*
 * EditProc passes each message of the subclassed EDIT window to HandleEdit, and the default
 * subclass procedure handles it unless HandleEdit marks it handled. The button is only a rectangle
 * in the edit's right margin. MakeFace draws its face once into a cached bitmap, which is copied
 * after the edit's own paint, and presses inside that rectangle are taken from the edit. Messages
 * reflected from the parent drive OnChange and the text colours. The accessible object is made on
 * demand and detached in the destructor.
 */
#include "controls/ButtonedEdit.h"

#include "controls/ButtonedEditAccessible.h"
#include "controls/Panel.h"
#include "sysutil/Trace.h"
#include "ui/Form.h"
#include "ui/SourceDC.h"

#include <windowsx.h>

namespace qmo {

TButtonedEdit::TButtonedEdit() = default;

// Detaching first means a reader that still holds the object finds no box; only then is the box's
// own reference dropped.
TButtonedEdit::~TButtonedEdit() {
    if (FAccessible) {
        FAccessible->Detach();
        FAccessible->Release();
        FAccessible = nullptr;
    }
    // The subclass is removed before DestroyWindow, so the destroy messages no longer reach this
    // object while it is being torn down.
    if (FEdit) {
        ::RemoveWindowSubclass(FEdit, &TButtonedEdit::EditProc, 1);
        ::DestroyWindow(FEdit);
    }
}

bool TButtonedEdit::Create(HWND parent, int x, int y, int width, int height) {
    FEdit = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, x, y, width, height,
                              parent, nullptr, TWindowBase::Instance(), nullptr);
    if (!FEdit) return false;
    ::SetWindowSubclass(FEdit, &TButtonedEdit::EditProc, 1, reinterpret_cast<DWORD_PTR>(this));
    ::SendMessageW(FEdit, WM_SETFONT, reinterpret_cast<WPARAM>(Font.Handle()), FALSE);
    FBackground.Reset(::CreateSolidBrush(::GetSysColor(COLOR_WINDOW)));
    // The button is square and as high as the box, up to 20 pixels. A 24-high box gives size 20
    // and a rectangle from top 2 to bottom 22. The right margin of size + 2 keeps text from
    // running under it.
    const int size = height < 16 ? height : (height > 20 ? 20 : height);
    FButtonRect = {width - size, (height - size) / 2, width, (height - size) / 2 + size};
    ::SendMessageW(FEdit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(2, size + 2));
    return true;
}

bool TButtonedEdit::MakeFace(HDC reference) {
    // The face is kept: drawing a picture of an image list with its alpha costs as much as a
    // window's whole paint under Wine, and the face changes only with the picture.
    if (FFace && FFaceImages == FImages && FFaceIndex == FImageIndex) return true;
    const int w = FButtonRect.right - FButtonRect.left, h = FButtonRect.bottom - FButtonRect.top;
    if (w <= 0 || h <= 0) return false;
    FFace.Reset(::CreateCompatibleBitmap(reference, w, h));
    if (!FFace) return false;
    qmo::TMemoryDC memory(::CreateCompatibleDC(reference));
    qmo::TSelectObject select(memory.Get(), FFace.Get());
    DrawButtonFace(memory.Get(), {0, 0, w, h});
    // The list and index the face was drawn from are recorded, so a later call rebuilds only when
    // SetImages or SetRightButtonImageIndex has changed them.
    FFaceImages = FImages;
    FFaceIndex = FImageIndex;
    return true;
}

void TButtonedEdit::PaintButton(HDC dc) {
    // If no face can be made (empty rectangle, failed bitmap) or read, the button is drawn
    // straight onto the target instead.
    if (!MakeFace(dc)) return DrawButtonFace(dc, FButtonRect);
    const TSourceDC face(FFace.Get());
    if (!face) return DrawButtonFace(dc, FButtonRect);
    ::BitBlt(dc, FButtonRect.left, FButtonRect.top, FButtonRect.right - FButtonRect.left,
             FButtonRect.bottom - FButtonRect.top, face.Get(), 0, 0, SRCCOPY);
}

void TButtonedEdit::DrawButtonFace(HDC dc, const RECT& r) const {
    ::FillRect(dc, &r, FBackground ? FBackground.Get() : ::GetSysColorBrush(COLOR_WINDOW));
    if (!FImages) return;
    // These are the values used if ImageList_GetIconSize does not fill the sizes in.
    int cx = 16, cy = 16;
    ::ImageList_GetIconSize(FImages, &cx, &cy);
    ::ImageList_Draw(FImages, FImageIndex, dc, r.left + (r.right - r.left - cx) / 2,
                     r.top + (r.bottom - r.top - cy) / 2, ILD_TRANSPARENT);
}

// Builds the face against the edit's own DC before the first paint needs it; without a window it
// does nothing.
void TButtonedEdit::PrepareButton() {
    if (!FEdit) return;
    if (const HDC dc = ::GetDC(FEdit)) {
        (void)MakeFace(dc);
        ::ReleaseDC(FEdit, dc);
    }
}

bool TButtonedEdit::OverButton(LPARAM lParam) const noexcept {
    const POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    return ::PtInRect(&FButtonRect, pt) != FALSE;
}

std::wstring TButtonedEdit::Text() const {
    if (!FEdit) return {};
    int length = ::GetWindowTextLengthW(FEdit);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    // The buffer has one extra slot for the terminator, and the text is cut to the count actually
    // copied.
    text.resize(static_cast<size_t>(::GetWindowTextW(FEdit, text.data(), length + 1)));
    return text;
}

void TButtonedEdit::SetText(const std::wstring& text) {
    if (FEdit) ::SetWindowTextW(FEdit, text.c_str());
}

void TButtonedEdit::FontChanged() {
    if (!FEdit) return;
    ::SendMessageW(FEdit, WM_SETFONT, reinterpret_cast<WPARAM>(Font.Handle()), FALSE);
    ::InvalidateRect(FEdit, nullptr, TRUE);
}

void TButtonedEdit::SetRightButtonImageIndex(int index) {
    FImageIndex = index;
    // Only the button area is invalidated, with no erase. The next paint rebuilds the face because
    // the index now differs from FFaceIndex.
    if (FEdit) ::InvalidateRect(FEdit, &FButtonRect, FALSE);
}

IAccessible* TButtonedEdit::Accessible() {
    // The first call creates the object and keeps one reference in FAccessible. Each call adds a
    // reference for the caller, who must Release it.
    if (!FAccessible) FAccessible = new TButtonedEditAccessible(*this);
    FAccessible->AddRef();
    return FAccessible;
}

void TButtonedEdit::SetFocus() {
    if (FEdit) ::SetFocus(FEdit);
}

LRESULT CALLBACK TButtonedEdit::EditProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<TButtonedEdit*>(data);
    bool handled = false;
    LRESULT result = 0;
    // Exceptions must not leave the window procedure, so they are traced and the message goes to
    // the default procedure as unhandled.
    try {
        result = self->HandleEdit(msg, wParam, lParam, handled);
    } catch (...) {
        TraceCaught();
        handled = false;
    }
    return handled ? result : ::DefSubclassProc(wnd, msg, wParam, lParam);
}

LRESULT TButtonedEdit::HandleEdit(UINT msg, WPARAM wParam, LPARAM lParam, bool& handled) {
    switch (msg) {
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN: {
        WORD key = static_cast<WORD>(wParam);
        const UINT shift = TForm::KeyShiftState(msg, lParam);
        // The handle is copied before the preview so that IsWindow can test the same window
        // afterwards; if the window is gone, the key stops there.
        const HWND edit = FEdit;
        // The form sees the key first (it may reset the box or close itself); then OnKeyDown.
        if (TForm::PreviewKeyDown(edit, key, shift) || !::IsWindow(edit)) {
            handled = true;
            return 0;
        }
        if (OnKeyDown) OnKeyDown(key, shift);
        if (key == 0) {
            handled = true;
            return 0;
        }
        // A key that OnKeyDown leaves non-zero still reaches the edit's own procedure, because
        // handled stays false.
        return 0;
    }
    case WM_CHAR: {
        wchar_t ch = static_cast<wchar_t>(wParam);
        const HWND edit = FEdit;
        if (TForm::PreviewKeyPress(edit, ch) || !::IsWindow(edit)) {
            handled = true;
            return 0;
        }
        // Characters the preview lets through go to the edit unchanged; there is no per-control
        // character event.
        return 0;
    }
    case WM_PAINT:
    case WM_PRINTCLIENT: {
        // The box paints into the same device context as its button: one paint for both.
        HDC dc = reinterpret_cast<HDC>(wParam);
        PAINTSTRUCT ps{};
        // A WM_PAINT with no DC in wParam is the normal paint, opened with BeginPaint.
        // WM_PRINTCLIENT, or a WM_PAINT that passes a DC, draws into the caller's DC.
        const bool own = msg == WM_PAINT && !dc;
        if (own) dc = ::BeginPaint(FEdit, &ps);
        if (!dc) return 0;
        handled = true;
        // The box leaves its own clipping (its text area) in the context.
        const int saved = ::SaveDC(dc);
        const LRESULT result = ::DefSubclassProc(FEdit, msg, reinterpret_cast<WPARAM>(dc), lParam);
        ::RestoreDC(dc, saved);
        // The button is drawn after the restore so it is not clipped to the edit's text area and
        // can cover the right margin.
        PaintButton(dc);
        if (own) ::EndPaint(FEdit, &ps);
        return result;
    }
    case WM_SETCURSOR:
        if (reinterpret_cast<HWND>(wParam) == FEdit && LOWORD(lParam) == HTCLIENT) {
            POINT pt{};
            ::GetCursorPos(&pt);
            ::ScreenToClient(FEdit, &pt);
            // Over the button the arrow replaces the edit's I-beam; anywhere else the edit picks
            // its own cursor.
            if (::PtInRect(&FButtonRect, pt)) {
                ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
                handled = true;
                return TRUE;
            }
        }
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        // A press on the button is the button's: no caret move, no selection, no OnMouseDown.
        if (OverButton(lParam)) {
            ::SetCapture(FEdit);
            // Capture brings the matching WM_LBUTTONUP back to this box even when the mouse is
            // released outside it.
            FButtonPressed = true;
            handled = true;
            return 0;
        }
        // A double click off the button goes to the edit without a second OnMouseDown.
        if (msg == WM_LBUTTONDBLCLK) return 0;
        if (OnMouseDown)
            OnMouseDown(TMouseButton::Left, static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    case WM_MOUSEMOVE:
        // While the button is held, moves are swallowed so the edit does not extend a selection.
        handled = FButtonPressed;
        return 0;
    case WM_LBUTTONUP:
        if (!FButtonPressed) return 0;
        FButtonPressed = false;
        handled = true;
        // If ReleaseCapture sends WM_CAPTURECHANGED, FButtonPressed is already false, so nothing
        // runs twice.
        if (::GetCapture() == FEdit) ::ReleaseCapture();
        // Released where it was pressed: a click.
        if (OverButton(lParam) && OnRightButtonClick) OnRightButtonClick();
        return 0;
    case WM_CAPTURECHANGED:
        // Losing capture cancels the press, so a later button-up is not taken as a click.
        FButtonPressed = false;
        return 0;
    case WM_RBUTTONDOWN:
        if (OverButton(lParam)) return 0;
        if (OnMouseDown)
            OnMouseDown(TMouseButton::Right, static_cast<UINT>(wParam), GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam));
        return 0;
    // These are the parent's messages sent back with kReflectBase added. Every reflected command
    // is marked handled, and only EN_CHANGE fires OnChange.
    case kReflectBase + WM_COMMAND:
        if (HIWORD(wParam) == EN_CHANGE && OnChange) OnChange();
        handled = true;
        return 0;
    case kReflectBase + WM_CTLCOLOREDIT:
    case kReflectBase + WM_CTLCOLORSTATIC: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        ::SetTextColor(dc, ColorToRGB(Font.Color()));
        ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
        handled = true;
        return reinterpret_cast<LRESULT>(FBackground.Get());
    }
    case WM_GETOBJECT:
        // Only the client object is answered with this box's object. The reference Accessible
        // added is released once AnswerGetObject is done, and a zero result leaves the message to
        // the edit.
        if (static_cast<LONG>(lParam) == OBJID_CLIENT) {
            IAccessible* object = Accessible();
            const LRESULT result = AnswerGetObject(wParam, lParam, object);
            object->Release();
            if (result) {
                handled = true;
                return result;
            }
        }
        return 0;
    case WM_SETFOCUS: {
        // The themed edit box repaints all of itself whenever it gets the focus, for its focused
        // frame (this box has none) and the selection it shows from then on. With nothing
        // selected there is nothing new to show, and the repaint would cost one more paint round
        // (the start menu puts the focus here just after it is drawn). Only a box that had nothing
        // left to paint is left so.
        DWORD start = 0, end = 0;
        ::SendMessageW(FEdit, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
        const bool unchanged = start == end && !::GetUpdateRect(FEdit, nullptr, FALSE);
        handled = true;
        const LRESULT result = ::DefSubclassProc(FEdit, msg, wParam, lParam);
        // FEdit is checked again because WM_NCDESTROY, handled below, clears it.
        if (unchanged && FEdit) ::ValidateRect(FEdit, nullptr);
        return result;
    }
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(FEdit, &TButtonedEdit::EditProc, 1);
        // Clearing the handle keeps the destructor from removing the subclass again or destroying
        // a window that is already gone.
        FEdit = nullptr;
        return 0;
    default:
        return 0;
    }
}

} // namespace qmo
