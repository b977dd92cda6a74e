// The names the tray program, the deskband, the one-shot modes and the benchmarks find each other
// by: window classes and captions, registered window messages and named kernel objects. Each side
// must use exactly these texts; they are defined here once. Header-only, no state.
#pragma once

// The tray program's hidden main window, found by the deskband and by other instances.
inline constexpr wchar_t kTrayFormClassName[] = L"TTrayForm";
inline constexpr wchar_t kTrayFormCaption[] = L"StartMenuTrayForm";
// The start-menu window.
inline constexpr wchar_t kStartMenuFormClassName[] = L"TStartMenuForm";
inline constexpr wchar_t kStartMenuFormCaption[] = L"StartMenuForm";
// The deskband's start button window.
inline constexpr wchar_t kStartButtonClassName[] = L"StartDeskBandClass";

// Registered messages: start button and Windows-key hook to the tray program, and the uninstall
// mode to the start button.
inline constexpr wchar_t kShowStartMenuMessage[] = L"MSG_SHOWSTARTMENU";
inline constexpr wchar_t kShowPopupMenuMessage[] = L"MSG_SHOWPOPUPMENU";
inline constexpr wchar_t kBandRemoveMessage[] = L"startdeskbandhmsg";

// Kernel objects shared by every instance, mode and user.
inline constexpr wchar_t kAppMutexName[] = L"Quilmo_APP_MTX"; // one resident per log-on
inline constexpr wchar_t kAppStopEventName[] = L"Quilmo_APP_STOP"; // in the global namespace
// In the global namespace, so that updates started from two sessions wait for each other.
inline constexpr wchar_t kAppUpdateMutexName[] = L"Global\\Quilmo_APP_UPD";
