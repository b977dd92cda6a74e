// Process-wide state of the deskband DLL and its exports. The counters change with interlocked
// operations because class factories and DllCanUnloadNow may be reached from any thread; the band
// itself and its window live on the one thread that hosts the taskbar.
#pragma once

#include "SharedNames.h"

#include <windows.h>

#include <array>

extern HINSTANCE g_hInst;
extern LONG g_cDllRef; // band references: +1 at construction, +1 per AddRef, -1 per Release
extern LONG g_cServerLocks; // live class factories plus LockServer(TRUE) calls
extern LONG g_cWndProcDepth; // start button window-procedure calls in progress

// Registered messages to the tray program, registered when the DLL is loaded.
extern UINT MSG_SHOWSTARTMENU;
extern UINT MSG_SHOWPOPUPMENU;
// "startdeskbandhmsg" from the tray program's uninstall mode; registered at every SetSite.
extern UINT g_uStartDeskBandHMsg;

// {B748FEF6-B4E1-42F4-A361-A2CE5735FAE5}
inline constexpr CLSID CLSID_QuilmoDeskBand = {
    0xB748FEF6, 0xB4E1, 0x42F4, {0xA3, 0x61, 0xA2, 0xCE, 0x57, 0x35, 0xFA, 0xE5}};

using TClassIdText = std::array<wchar_t, 39>;

// The class identifier in its registry form (braces, upper-case hexadecimal): the name of the
// class key and of the global atom that asks a freshly created band to add itself to the taskbar.
[[nodiscard]] TClassIdText DeskBandClassIdText() noexcept;

// Asks Explorer to show the band in the taskbar; exported for the tray program's install mode.
extern "C" HRESULT STDAPICALLTYPE ShowBand();
