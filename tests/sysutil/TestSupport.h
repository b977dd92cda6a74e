// Helpers shared by the system-utility tests: a scratch folder per test, unique object names,
// and the child helper program that plays the other process.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>
#include <aclapi.h>
#include <sddl.h>

#include <string>
#include <tuple>
#include <vector>

namespace sysutil_test {

// One entry of a DACL: its type, flags, mask and SID as text ("S-1-1-0").
struct TAce {
    BYTE Type;
    BYTE Flags;
    DWORD Mask;
    std::wstring Sid;
    bool operator==(const TAce& other) const {
        return std::tie(Type, Flags, Mask, Sid) == std::tie(other.Type, other.Flags, other.Mask, other.Sid);
    }
};

inline std::wstring SidText(PSID sid) {
    LPWSTR text = nullptr;
    if (!::ConvertSidToStringSidW(sid, &text)) return L"?";
    std::wstring result = text;
    ::LocalFree(text);
    return result;
}

// The entries of a DACL; one entry of type 0xFF when the DACL is missing (a null DACL).
inline std::vector<TAce> AclEntries(PACL dacl) {
    std::vector<TAce> entries;
    if (!dacl) return {{0xFF, 0, 0, L""}};
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace = nullptr;
        if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace))) continue;
        entries.push_back({ace->Header.AceType, ace->Header.AceFlags, ace->Mask, SidText(&ace->SidStart)});
    }
    return entries;
}

// The DACL of the object behind `handle` (which needs READ_CONTROL); empty when it cannot be read.
inline std::vector<TAce> DaclEntries(HANDLE handle, SE_OBJECT_TYPE type) {
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (::GetSecurityInfo(handle, type, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr, &descriptor) !=
        ERROR_SUCCESS)
        return {};
    std::vector<TAce> entries = AclEntries(dacl);
    ::LocalFree(descriptor);
    return entries;
}

// A unique name for kernel objects of this test process.
inline std::wstring UniqueName(const std::wstring& stem) {
    static LONG counter = 0;
    return L"QuilmoTest_" + stem + L"_" + std::to_wstring(::GetCurrentProcessId()) + L"_" +
        std::to_wstring(::InterlockedIncrement(&counter));
}

inline std::wstring ModuleFolder() {
    wchar_t path[MAX_PATH];
    DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring text(path, length);
    return text.substr(0, text.find_last_of(L'\\') + 1);
}

inline std::wstring ChildPath() { return ModuleFolder() + L"sysutil_child.exe"; }

// Starts the helper next to the test program (or a copy of it at `program`) with the given
// arguments (each one quoted).
inline qmo::TKernelHandle StartChild(const std::vector<std::wstring>& arguments,
                                     const std::wstring& program = ChildPath()) {
    std::wstring command = L"\"" + program + L"\"";
    for (const std::wstring& argument : arguments) command += L" \"" + argument + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &info))
        return {};
    ::CloseHandle(info.hThread);
    return qmo::TKernelHandle(info.hProcess);
}

// The child's exit code, or ~0u when it did not end within the time.
inline DWORD WaitForExit(const qmo::TKernelHandle& process, DWORD milliseconds = 20000) {
    if (::WaitForSingleObject(process.Get(), milliseconds) != WAIT_OBJECT_0) return ~0u;
    DWORD code = ~0u;
    ::GetExitCodeProcess(process.Get(), &code);
    return code;
}

// %TEMP%\QuilmoTest_<test>_<pid>_<n>\ , removed with everything in it at the end.
class TScratchFolder {
public:
    TScratchFolder() {
        wchar_t temp[MAX_PATH];
        DWORD length = ::GetTempPathW(MAX_PATH, temp);
        FPath = std::wstring(temp, length) + UniqueName(L"files") + L"\\";
        ::CreateDirectoryW(FPath.c_str(), nullptr);
    }
    ~TScratchFolder() { Remove(FPath); }
    TScratchFolder(const TScratchFolder&) = delete;
    TScratchFolder& operator=(const TScratchFolder&) = delete;

    const std::wstring& Path() const { return FPath; }
    std::wstring operator/(const std::wstring& name) const { return FPath + name; }

private:
    // Plain API on purpose: the code under test must not clean up after its own tests.
    static void Remove(const std::wstring& folder) {
        WIN32_FIND_DATAW data;
        HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &data);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                std::wstring name = data.cFileName;
                if (name == L"." || name == L"..") continue;
                std::wstring entry = folder + name;
                if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                    !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                    Remove(entry + L"\\");
                } else if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
                    ::RemoveDirectoryW(entry.c_str());
                } else {
                    ::SetFileAttributesW(entry.c_str(), FILE_ATTRIBUTE_NORMAL);
                    ::DeleteFileW(entry.c_str());
                }
            } while (::FindNextFileW(find, &data));
            ::FindClose(find);
        }
        ::RemoveDirectoryW(folder.c_str());
    }

    std::wstring FPath;
};

inline bool WriteFileBytes(const std::wstring& path, const std::string& bytes) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok =
        ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size();
    ::CloseHandle(file);
    return ok;
}

inline std::string ReadFileBytes(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "<missing>";
    std::string bytes;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read) bytes.append(buffer, read);
    ::CloseHandle(file);
    return bytes;
}

} // namespace sysutil_test
