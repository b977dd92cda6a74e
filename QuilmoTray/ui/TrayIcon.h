// The notification-area icon: icon, tip text and a popup menu that opens on a right click.
// It adds itself again when Explorer announces a new taskbar ("TaskbarCreated"), as after an
// Explorer restart.
//
// Owns a hidden top-level window (message-only windows miss the taskbar's broadcast) that
// receives the icon's notifications. The icon handle and the menu stay owned by the caller and
// must outlive their use here. User-interface thread only; starts invisible.
#pragma once

#include "ui/WindowBase.h"

#include <string>

namespace qmo {

class TPopupMenu;

class TTrayIcon final : private TWindowBase {
public:
    // The notification message of the icon's window.
    static constexpr UINT CallbackMessage = WM_APP + 1;
    static constexpr UINT IconId = 1;

    TTrayIcon();
    ~TTrayIcon() override;

    void SetIcon(HICON icon);
    void SetHint(std::wstring hint);
    void SetPopupMenu(TPopupMenu* menu) noexcept { FPopupMenu = menu; }
    void SetVisible(bool visible);

    [[nodiscard]] HWND Handle();

private:
    bool Notify(DWORD message);
    void ShowMenu(int x, int y);
    void CreateParams(TCreateParams& params) override;
    LRESULT WndProc(UINT msg, WPARAM wParam, LPARAM lParam) override;

    HICON FIcon = nullptr;
    std::wstring FHint;
    TPopupMenu* FPopupMenu = nullptr;
    bool FVisible = false;
    bool FVersion4 = false; // the shell speaks NOTIFYICON_VERSION_4 to us
    UINT FTaskbarCreated;
};

} // namespace qmo
