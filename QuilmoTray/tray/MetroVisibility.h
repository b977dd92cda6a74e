// Whether the Windows 8 Start screen or a full-screen store app covers the desktop, asked of the
// system's app-visibility object. Every answer is false where that object does not exist
// (before Windows 8, and under Wine).
#pragma once

#include <windows.h>

namespace qmo {

bool IsStartScreenVisible();
bool IsAppVisibleOnMonitor(HMONITOR monitor);
bool IsMetroUIVisible();

} // namespace qmo
