#include "ui/Form.h"

#include "ui/Application.h"

namespace {

UINT ReleaseMessage() {
    static const UINT msg = ::RegisterWindowMessageW(L"QuilmoFormRelease");
    return msg;
}

} // namespace

TForm::TForm(std::wstring className) : TWindowBase(std::move(className)) {}

TForm::~TForm() {
    Application.FormGone(this);
}

std::wstring TForm::Caption() const {
    if (!HandleAllocated()) return FCaption;
    int length = ::GetWindowTextLengthW(Handle());
    std::wstring text(static_cast<size_t>(length) + 1, L'\0');
    text.resize(static_cast<size_t>(::GetWindowTextW(Handle(), text.data(), length + 1)));
    return text;
}

void TForm::SetCaption(const std::wstring& caption) {
    FCaption = caption;
    if (HandleAllocated()) ::SetWindowTextW(Handle(), caption.c_str());
}

void TForm::SetBounds(int x, int y, int width, int height) {
    FLeft = x;
    FTop = y;
    FWidth = width;
    FHeight = height;
    if (HandleAllocated()) ::SetWindowPos(Handle(), nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

void TForm::Show() {
    if (CreateHandle()) ::ShowWindow(Handle(), SW_SHOW);
}

void TForm::Hide() {
    if (HandleAllocated()) ::ShowWindow(Handle(), SW_HIDE);
}

bool TForm::Visible() const {
    return HandleAllocated() && ::IsWindowVisible(Handle());
}

void TForm::Close() {
    TCloseAction action = caHide;
    DoClose(action);
    if (action == caNone) return;
    if (Application.MainForm() == this) {
        Application.Terminate();
        return;
    }
    switch (action) {
    case caHide: Hide(); break;
    case caMinimize: if (HandleAllocated()) ::ShowWindow(Handle(), SW_MINIMIZE); break;
    case caFree: Release(); break;
    default: break;
    }
}

void TForm::Release() {
    if (HandleAllocated()) {
        ::PostMessageW(Handle(), ReleaseMessage(), 0, 0);
    } else {
        delete this;
    }
}

void TForm::DoCreate() {
    if (OnCreate) OnCreate();
}

void TForm::DoDestroy() {
    if (OnDestroy) OnDestroy();
}

void TForm::DoClose(TCloseAction& action) {
    if (OnClose) OnClose(action);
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
    params.Background = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    params.Cursor = ::LoadCursorW(nullptr, IDC_ARROW);
    TForm* mainForm = Application.MainForm();
    if (mainForm == this) {
        params.ExStyle |= WS_EX_APPWINDOW;
    } else {
        params.Parent = mainForm && mainForm->HandleAllocated() ? mainForm->Handle() : Application.Handle();
    }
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
        return 0;
    default:
        if (msg == ReleaseMessage()) {
            SetFreeOnDestroy(true);
            DestroyHandle();
            return 0;
        }
        break;
    }
    return TWindowBase::WndProc(msg, wParam, lParam);
}
