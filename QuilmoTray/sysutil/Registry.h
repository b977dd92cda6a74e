// Registry access with an explicit registry view per thread.
//
// Every key is opened with the calling thread's view flag added to the access mask, so that the
// 32-bit and 64-bit builds share one set of values when their threads select the 32-bit view.
// Every function sets the thread's last error to the registry call's result and reports success
// by its return value; none of them throws.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace qmo {

// Per-thread view selection, both false in every new thread. Only meaningful on 64-bit Windows.
extern thread_local bool UseRegistry64View;
extern thread_local bool UseRegistry32View;

// The view flag (KEY_WOW64_64KEY, KEY_WOW64_32KEY or 0) the calling thread adds to its access masks.
[[nodiscard]] REGSAM RegistryViewFlag();

[[nodiscard]] bool WriteRegData(HKEY root, const std::wstring& subKey, const std::wstring& valueName, DWORD type,
                                const void* data, DWORD size);
[[nodiscard]] bool WriteRegString(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                                  const std::wstring& text);
// True only when the value exists and its stored type equals `type`.
[[nodiscard]] bool ReadRegData(HKEY root, const std::wstring& subKey, const std::wstring& valueName, DWORD type,
                               std::vector<BYTE>& data);
// True whenever a REG_SZ value exists, also when it is empty. Never reads past the stored bytes:
// an odd byte count or a missing terminator still gives a well-formed text.
[[nodiscard]] bool ReadRegString(HKEY root, const std::wstring& subKey, const std::wstring& valueName,
                                 std::wstring& text);
bool DeleteRegValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName);
// Deletes the last key of `keyPath` (which must contain a backslash), values included, when it
// has no subkeys.
bool DeleteRegKey(HKEY root, const std::wstring& keyPath);
// Adds a full-access entry for the world group to the key's DACL.
bool SetRegKeyEveryoneAccess(HKEY root, const std::wstring& subKey);
// Takes the entries that grant the world group access directly (an earlier installation added one)
// out of the key's DACL; the entries it inherits, and every other entry, stay, and the system
// passes the change on to its subkeys. A key that is a registry link is changed itself; its
// target is never touched. True when nothing of the kind is left.
bool RemoveRegKeyWorldAccess(HKEY root, const std::wstring& subKey);

} // namespace qmo
