/*
 * Wraps registry reads, writes, deletes and DACL edits. Each function opens its key with the
 * calling thread's view flag from RegistryViewFlag and ends through Report, which puts the
 * registry result into the thread's last error. Keys are held in TRegKey handles. WriteRegData and
 * DeleteRegValue close their key before Report, so closing it cannot run between setting the last
 * error and returning. The DACL functions read the key's current descriptor and write back an
 * edited one.
 */
#include "sysutil/Registry.h"

#include "sysutil/ObjectSecurity.h"
#include "sysutil/RegistryText.h"
#include "sysutil/SystemInfo.h"

#include "UniqueHandle.h"

#include <aclapi.h>

namespace qmo {

thread_local bool UseRegistry64View = false;
thread_local bool UseRegistry32View = false;

REGSAM RegistryViewFlag() {
    // A 32-bit Windows has only one view, so the flag is always 0 there; when both thread flags
    // are set, the 64-bit view wins.
    if (!IsWin64()) return 0;
    if (UseRegistry64View) return KEY_WOW64_64KEY;
    if (UseRegistry32View) return KEY_WOW64_32KEY;
    return 0;
}

namespace {

LONG OpenKey(HKEY root, const std::wstring& subKey, REGSAM access, qmo::TRegKey& key) {
    return ::RegOpenKeyExW(root, subKey.c_str(), 0, access | RegistryViewFlag(), key.Put());
}

// Sets the last error even on success, so GetLastError gives 0 after a call that returned true.
bool Report(LONG rc) {
    ::SetLastError(static_cast<DWORD>(rc));
    return rc == ERROR_SUCCESS;
}

} // namespace

bool WriteRegData(HKEY root, const std::wstring& subKey, const std::wstring& valueName, DWORD type, const void* data,
                  DWORD size) {
    qmo::TRegKey key;
    LONG rc = ::RegCreateKeyExW(root, subKey.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                KEY_WRITE | RegistryViewFlag(), nullptr, key.Put(), nullptr);
    if (rc == ERROR_SUCCESS)
        rc = ::RegSetValueExW(key.Get(), valueName.empty() ? nullptr : valueName.c_str(), 0, type,
                              static_cast<const BYTE*>(data), size);
    key.Reset();
    return Report(rc);
}

bool WriteRegString(HKEY root, const std::wstring& subKey, const std::wstring& valueName, const std::wstring& text) {
    // The size counts the terminator: "ab" is 3 wchar_t, so 6 bytes are stored.
    return WriteRegData(root, subKey, valueName, REG_SZ, text.c_str(),
                        static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t)));
}

bool ReadRegData(HKEY root, const std::wstring& subKey, const std::wstring& valueName, DWORD type,
                 std::vector<BYTE>& data) {
    data.clear();
    qmo::TRegKey key;
    LONG rc = OpenKey(root, subKey, KEY_READ, key);
    if (rc != ERROR_SUCCESS) return Report(rc);
    const wchar_t* name = valueName.empty() ? nullptr : valueName.c_str();
    DWORD storedType = 0;
    // The value can grow between the size query and the read; ask again until it fits.
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD size = 0;
        rc = ::RegQueryValueExW(key.Get(), name, nullptr, &storedType, nullptr, &size);
        if (rc != ERROR_SUCCESS) return Report(rc);
        data.assign(size, 0);
        // A zero-length value leaves the buffer empty, so a null pointer is passed instead of the
        // data of an empty vector.
        rc = ::RegQueryValueExW(key.Get(), name, nullptr, &storedType, data.empty() ? nullptr : data.data(), &size);
        if (rc == ERROR_MORE_DATA) continue;
        if (rc != ERROR_SUCCESS) {
            data.clear();
            return Report(rc);
        }
        // The second query may return fewer bytes than the first one reported, so the buffer is
        // cut to what was written.
        data.resize(size);
        break;
    }
    // After four ERROR_MORE_DATA answers, rc still holds that code and the read fails with empty
    // data.
    if (rc != ERROR_SUCCESS) {
        data.clear();
        return Report(rc);
    }
    // The type is checked only after the read; a value of another type yields empty data and
    // ERROR_INVALID_DATATYPE.
    if (storedType != type) {
        data.clear();
        return Report(ERROR_INVALID_DATATYPE);
    }
    return Report(ERROR_SUCCESS);
}

bool ReadRegString(HKEY root, const std::wstring& subKey, const std::wstring& valueName, std::wstring& text) {
    text.clear();
    std::vector<BYTE> data;
    if (!ReadRegData(root, subKey, valueName, REG_SZ, data)) return false;
    const std::u16string units = RegStringFromBytes(data.data(), data.size());
    text.assign(units.begin(), units.end());
    return true;
}

bool DeleteRegValue(HKEY root, const std::wstring& subKey, const std::wstring& valueName) {
    qmo::TRegKey key;
    LONG rc = OpenKey(root, subKey, KEY_WRITE, key);
    if (rc == ERROR_SUCCESS) rc = ::RegDeleteValueW(key.Get(), valueName.empty() ? nullptr : valueName.c_str());
    key.Reset();
    return Report(rc);
}

bool DeleteRegKey(HKEY root, const std::wstring& keyPath) {
    // "Software\A\B" splits into parent "Software\A" and name "B"; a path without a backslash
    // returns false without setting the last error.
    size_t slash = keyPath.rfind(L'\\');
    if (slash == std::wstring::npos) return false;
    std::wstring parent = keyPath.substr(0, slash);
    std::wstring name = keyPath.substr(slash + 1);
    qmo::TRegKey key;
    LONG rc = OpenKey(root, parent, KEY_WRITE, key);
    if (rc != ERROR_SUCCESS) return Report(rc);
    if (IsWin64()) {
        using TRegDeleteKeyExW = LONG(WINAPI*)(HKEY, LPCWSTR, REGSAM, DWORD);
        // RegDeleteKeyExW is looked up at run time because only it takes the view flag; when the
        // export is missing, RegDeleteKeyW deletes in the default view.
        auto fn = reinterpret_cast<TRegDeleteKeyExW>(
            ::GetProcAddress(::GetModuleHandleW(L"advapi32.dll"), "RegDeleteKeyExW"));
        rc = fn ? fn(key.Get(), name.c_str(), RegistryViewFlag(), 0) : ::RegDeleteKeyW(key.Get(), name.c_str());
    } else {
        rc = ::RegDeleteKeyW(key.Get(), name.c_str());
    }
    key.Reset();
    return Report(rc);
}

bool SetRegKeyEveryoneAccess(HKEY root, const std::wstring& subKey) {
    // Unlike the other functions, this one reports only through its return value and never calls
    // Report.
    if (!IsWinNT()) return false;
    qmo::TRegKey key;
    if (OpenKey(root, subKey, MAXIMUM_ALLOWED, key) != ERROR_SUCCESS) return false;

    std::vector<BYTE> buffer(SECURITY_DESCRIPTOR_MIN_LENGTH);
    ::InitializeSecurityDescriptor(buffer.data(), SECURITY_DESCRIPTOR_REVISION);
    DWORD size = static_cast<DWORD>(buffer.size());
    // The first query uses a minimal buffer; when that is too small, the buffer is resized to the
    // reported size and the query is retried once.
    LONG rc = ::RegGetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, buffer.data(), &size);
    if (rc == ERROR_INSUFFICIENT_BUFFER) {
        buffer.assign(size, 0);
        rc = ::RegGetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, buffer.data(), &size);
    }
    if (rc != ERROR_SUCCESS || !::IsValidSecurityDescriptor(buffer.data())) return false;

    TSecurityDescriptorBuffer updated = AddEveryoneToDescriptor(buffer.data(), EveryoneName());
    if (updated.empty()) return false;
    return ::RegSetKeySecurity(key.Get(), DACL_SECURITY_INFORMATION, updated.data()) == ERROR_SUCCESS;
}

bool RemoveRegKeyWorldAccess(HKEY root, const std::wstring& subKey) {
    qmo::TRegKey key;
    // The elevated install changes keys below the user's own hive, where the user could have put a
    // link in place of the key: the link is opened, not followed.
    LONG rc = ::RegOpenKeyExW(root, subKey.c_str(), REG_OPTION_OPEN_LINK,
                              KEY_READ | READ_CONTROL | WRITE_DAC | RegistryViewFlag(), key.Put());
    if (rc != ERROR_SUCCESS) return Report(rc);
    PACL dacl = nullptr;
    qmo::TLocalSecurityDescriptor descriptor;
    rc = static_cast<LONG>(::GetSecurityInfo(key.Get(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr,
                                             &dacl, nullptr, descriptor.Put()));
    if (rc != ERROR_SUCCESS) return Report(rc);
    PSID world = WorldSid();
    // With no DACL or no world SID there is nothing to take out, so this counts as success.
    if (!dacl || !world) return Report(ERROR_SUCCESS);
    // Not a reset to the inherited entries alone: Wine 8 computes no inheritance for keys and would
    // leave an empty DACL, which shuts out even the program.
    std::vector<BYTE> buffer(dacl->AclSize);
    PACL kept = reinterpret_cast<PACL>(buffer.data());
    if (!::InitializeAcl(kept, static_cast<DWORD>(buffer.size()), dacl->AclRevision))
        return Report(static_cast<LONG>(::GetLastError()));
    bool removed = false;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace))) return Report(static_cast<LONG>(::GetLastError()));
        // Only explicit allow entries for the world SID are dropped; inherited ones and deny
        // entries are copied unchanged.
        if (ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE && !(ace->Header.AceFlags & INHERITED_ACE) &&
            ::EqualSid(&ace->SidStart, world)) {
            removed = true;
            continue;
        }
        // MAXDWORD appends each kept entry at the end, so the entries keep their original order.
        if (!::AddAce(kept, dacl->AclRevision, MAXDWORD, ace, ace->Header.AceSize))
            return Report(static_cast<LONG>(::GetLastError()));
    }
    // When nothing was removed, the DACL is not written back and the key stays untouched.
    if (!removed) return Report(ERROR_SUCCESS);
    rc = static_cast<LONG>(
        ::SetSecurityInfo(key.Get(), SE_REGISTRY_KEY, DACL_SECURITY_INFORMATION, nullptr, nullptr, kept, nullptr));
    return Report(rc);
}

} // namespace qmo
