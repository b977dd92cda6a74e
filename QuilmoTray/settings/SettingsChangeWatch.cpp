#include "settings/SettingsChangeWatch.h"

#include "settings/Settings.h"
#include "sysutil/Registry.h"

namespace qmo {

bool TSettingsChangeWatch::Add(HKEY root, const wchar_t* path, DWORD filter) {
    TWatch watch;
    if (::RegOpenKeyExW(root, path, 0, KEY_NOTIFY | RegistryViewFlag(), watch.Key.Put()) != ERROR_SUCCESS) return false;
    watch.Event.Reset(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!watch.Event ||
        ::RegNotifyChangeKeyValue(watch.Key.Get(), FALSE, filter, watch.Event.Get(), TRUE) != ERROR_SUCCESS)
        return false;
    FWatches.push_back(std::move(watch));
    return true;
}

void TSettingsChangeWatch::Arm() {
    FWatches.clear();
    bool complete = true;
    for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
        // The parent tells of the key being made or deleted; a layer without its key has no
        // values to watch yet.
        complete = Add(root, L"Software", REG_NOTIFY_CHANGE_NAME) && complete;
        qmo::TRegKey probe;
        const LONG rc = ::RegOpenKeyExW(root, kSettingsKeyPath, 0, KEY_NOTIFY | RegistryViewFlag(), probe.Put());
        probe.Reset();
        if (rc == ERROR_SUCCESS)
            complete = Add(root, kSettingsKeyPath, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET) && complete;
        else if (rc != ERROR_FILE_NOT_FOUND)
            complete = false; // there, but not to be watched: every question is answered "changed"
    }
    FComplete = complete;
}

bool TSettingsChangeWatch::Changed() const {
    if (!FComplete || FWatches.empty()) return true;
    std::vector<HANDLE> events;
    events.reserve(FWatches.size());
    for (const TWatch& watch : FWatches) events.push_back(watch.Event.Get());
    return ::WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, 0) != WAIT_TIMEOUT;
}

} // namespace qmo
