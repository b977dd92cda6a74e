#include "ui/PopupMenu.h"

#include "UniqueHandle.h"

namespace qmo {

TPopupMenu::TPopupMenu() : TWindowBase(L"TPopupMenuWindow") {}

TPopupMenu::~TPopupMenu() = default;

TMenuItem* TPopupMenu::Add(std::wstring caption, std::function<void()> onClick) {
    UINT command = static_cast<UINT>(FItems.size()) + 1;
    FItems.push_back(std::make_unique<TMenuItem>(command, std::move(caption)));
    FItems.back()->OnClick = std::move(onClick);
    return FItems.back().get();
}

HWND TPopupMenu::Handle() {
    (void)CreateHandle();
    return TWindowBase::Handle();
}

void TPopupMenu::CreateParams(TCreateParams& params) {
    params.Style = WS_POPUP;
    params.ExStyle = WS_EX_TOOLWINDOW;
}

bool TPopupMenu::DispatchCommand(UINT command) {
    if (command == 0 || command > FItems.size()) return false;
    FItems[command - 1]->Click();
    return true;
}

void TPopupMenu::Popup(int x, int y) {
    if (OnPopup) OnPopup();
    HWND wnd = Handle();
    if (!wnd) return;
    qmo::TMenu menu(::CreatePopupMenu());
    if (!menu) return;
    for (const auto& item : FItems) {
        if (!item->Visible()) continue;
        if (item->IsSeparator()) {
            ::AppendMenuW(menu.Get(), MF_SEPARATOR, 0, nullptr);
            continue;
        }
        UINT flags =
            MF_STRING | (item->Checked() ? MF_CHECKED : MF_UNCHECKED) | (item->Enabled() ? MF_ENABLED : MF_GRAYED);
        ::AppendMenuW(menu.Get(), flags, item->Command(), item->Caption().c_str());
    }
    // The menu closes on a click elsewhere only when our window is in the foreground, and the
    // next popup works only after our window has handled one more message (long-standing
    // Windows behaviour of TrackPopupMenu).
    ::SetForegroundWindow(wnd);
    UINT command = static_cast<UINT>(::TrackPopupMenuEx(
        menu.Get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY, x, y, wnd, nullptr));
    ::PostMessageW(wnd, WM_NULL, 0, 0);
    menu.Reset();
    if (command) DispatchCommand(command); // may free this menu's owner: nothing of ours after it
}

LRESULT TPopupMenu::WndProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND && HIWORD(wParam) == 0 && DispatchCommand(LOWORD(wParam))) return 0;
    return TWindowBase::WndProc(msg, wParam, lParam);
}

} // namespace qmo
