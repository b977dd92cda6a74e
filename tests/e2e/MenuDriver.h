// Drives the real program's start menu from another process, as the start button and a user's
// keys and clicks would: opening and closing it, the "All Programs" row, typing into the search box.
#pragma once

#include <windows.h>

#include <string>

namespace e2e {

HWND Tray();
HWND Menu();
// The start button's toggle; false when the menu did not appear (or go) within the time.
bool OpenMenu(DWORD timeoutMs = 10000);
bool CloseMenu(DWORD timeoutMs = 10000);
// Clicks the "All Programs" row of the open menu.
bool ClickAllPrograms();
// Types `text` into the open menu's search box (the first key leaves the cue text).
bool TypeIntoSearchBox(const std::wstring& text);

} // namespace e2e
