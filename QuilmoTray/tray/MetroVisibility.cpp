/*
 * Asks the system's app-visibility COM object whether the Start screen or an app covers the
 * desktop, creating a new object for each question. Failing to create or query it counts as not
 * visible. IsMetroUIVisible checks the launcher first, then the monitor nearest the taskbar.
 */
#include "tray/MetroVisibility.h"

#include "UniqueHandle.h"

#include <shobjidl.h>

namespace qmo {

namespace {

const CLSID CLSID_QmoAppVisibility = {0x7E5FE3D9, 0x985F, 0x4908, {0x91, 0xF9, 0xEE, 0x19, 0xF9, 0xFD, 0x15, 0x14}};
const IID IID_QmoIAppVisibility = {0x2246EA2D, 0xCAEA, 0x4444, {0xA3, 0xC4, 0x6D, 0xE8, 0x27, 0xE4, 0x43, 0x13}};

qmo::TComPtr<IAppVisibility> CreateAppVisibility() {
    qmo::TComPtr<IAppVisibility> visibility;
    // Needs COM initialized on the calling thread. On failure the pointer is emptied, so each
    // query answers false.
    if (FAILED(::CoCreateInstance(CLSID_QmoAppVisibility, nullptr, CLSCTX_INPROC_SERVER, IID_QmoIAppVisibility,
                                  visibility.PutVoid())))
        visibility.Reset();
    return visibility;
}

} // namespace

bool IsStartScreenVisible() {
    auto visibility = CreateAppVisibility();
    BOOL visible = FALSE;
    return visibility && SUCCEEDED(visibility->IsLauncherVisible(&visible)) && visible;
}

bool IsAppVisibleOnMonitor(HMONITOR monitor) {
    auto visibility = CreateAppVisibility();
    MONITOR_APP_VISIBILITY mode = MAV_UNKNOWN;
    return visibility && SUCCEEDED(visibility->GetAppVisibilityOnMonitor(monitor, &mode)) && mode == MAV_APP_VISIBLE;
}

bool IsMetroUIVisible() {
    if (IsStartScreenVisible()) return true;
    HWND taskbar = ::FindWindowW(L"Shell_TrayWnd", nullptr);
    // Only a visible app on the taskbar's monitor counts.
    return IsAppVisibleOnMonitor(::MonitorFromWindow(taskbar, MONITOR_DEFAULTTONEAREST));
}

} // namespace qmo
