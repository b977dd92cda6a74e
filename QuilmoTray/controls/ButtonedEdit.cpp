#include "controls/ButtonedEdit.h"

#include "controls/ButtonedEditAccessible.h"
#include "controls/Panel.h"
#include "sysutil/Trace.h"
#include "ui/Form.h"

#include <windowsx.h>

// The picture button inside the box's right end.
class TButtonedEdit::TRightButton final : public TWindowBase {
public:
    explicit TRightButton(TButtonedEdit& owner) : TWindowBase(L"TButtonedEditButton"), FOwner(owner) {}
    ~TRightButton() override { DestroyHandle(); }
    bool Create(HWND parent, int x, int y, int size) {
        FParent = parent;
        FX = x;
        FY = y;
        FSize = size;
        return CreateHandle();
    }

protected:
    void CreateParams(TCreateParams& params) override {
        params.Style = WS_CHILD | WS_VISIBLE;
        params.Parent = FParent;
        params.X = FX;
        params.Y = FY;
        params.Width = params.Height = FSize;
        params.Cursor = ::LoadCursorW(nullptr, IDC_ARROW);
    }
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        switch (msg) {
        case WM_ERASEBKGND:
            return 1;
        case WM_LBUTTONDOWN:
            ::SetCapture(Handle());
            return 0;
        case WM_LBUTTONUP: {
            if (::GetCapture() != Handle()) return 0;
            ::ReleaseCapture();
            RECT r{};
            ::GetClientRect(Handle(), &r);
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            if (::PtInRect(&r, pt) && FOwner.OnRightButtonClick) FOwner.OnRightButtonClick();
            return 0;
        }
        default:
            return TWindowBase::WndProc(msg, wParam, lParam);
        }
    }
    void Paint(HDC dc, const RECT&) override {
        RECT r{};
        ::GetClientRect(Handle(), &r);
        ::FillRect(dc, &r, FOwner.FBackground ? FOwner.FBackground.Get() : ::GetSysColorBrush(COLOR_WINDOW));
        if (FOwner.FImages) {
            int cx = 16, cy = 16;
            ::ImageList_GetIconSize(FOwner.FImages, &cx, &cy);
            ::ImageList_Draw(FOwner.FImages, FOwner.FImageIndex, dc, (r.right - cx) / 2, (r.bottom - cy) / 2,
                             ILD_TRANSPARENT);
        }
    }

private:
    TButtonedEdit& FOwner;
    HWND FParent = nullptr;
    int FX = 0, FY = 0, FSize = 16;
};

TButtonedEdit::TButtonedEdit() = default;

TButtonedEdit::~TButtonedEdit() {
    if (FAccessible) {
        FAccessible->Detach();
        FAccessible->Release();
        FAccessible = nullptr;
    }
    FButton.reset();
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
    FButton = std::make_unique<TRightButton>(*this);
    const int size = height < 16 ? height : (height > 20 ? 20 : height);
    FButton->Create(FEdit, width - size, (height - size) / 2, size);
    ::SendMessageW(FEdit, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(2, size + 2));
    return true;
}

HWND TButtonedEdit::RightButtonHandle() const noexcept { return FButton ? FButton->Handle() : nullptr; }

std::wstring TButtonedEdit::Text() const {
    if (!FEdit) return {};
    int length = ::GetWindowTextLengthW(FEdit);
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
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
    if (FButton && FButton->Handle()) ::InvalidateRect(FButton->Handle(), nullptr, FALSE);
}

IAccessible* TButtonedEdit::Accessible() {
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
    try {
        result = self->HandleEdit(msg, wParam, lParam, handled);
    } catch (...) {
        TraceCaught(L"TButtonedEdit.EditProc");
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
        return 0;
    }
    case WM_CHAR: {
        wchar_t ch = static_cast<wchar_t>(wParam);
        const HWND edit = FEdit;
        if (TForm::PreviewKeyPress(edit, ch) || !::IsWindow(edit)) {
            handled = true;
            return 0;
        }
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        if (OnMouseDown)
            OnMouseDown(msg == WM_LBUTTONDOWN ? mbLeft : mbRight, static_cast<UINT>(wParam), GET_X_LPARAM(lParam),
                        GET_Y_LPARAM(lParam));
        return 0;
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
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(FEdit, &TButtonedEdit::EditProc, 1);
        FEdit = nullptr;
        return 0;
    default:
        return 0;
    }
}
