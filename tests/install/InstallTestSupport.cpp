#include "InstallTestSupport.h"

#include <aclapi.h>
#include <shellapi.h>
#include <shlobj.h>

#include <vector>

namespace installtest {

std::wstring PlantedExe() { return BuildFolder() + L"\\tests\\install\\planted_program.exe"; }

std::wstring DataFolder() {
    wchar_t appData[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
    return std::wstring(appData) + L"\\Quilmo";
}

long RunAndWait(const std::wstring& exe, const std::wstring& arguments, const std::wstring& directory,
                DWORD timeoutMs) {
    return static_cast<long>(testsupport::RunAndWait(L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments),
                                                     timeoutMs, directory));
}

bool KeyExists(HKEY root, const std::wstring& path, REGSAM view) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ | view, &key) != ERROR_SUCCESS) return false;
    ::RegCloseKey(key);
    return true;
}

std::wstring ReadString(HKEY root, const std::wstring& path, const std::wstring& name, REGSAM view) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, KEY_QUERY_VALUE | view, &key) != ERROR_SUCCESS) return L"<none>";
    wchar_t text[1024] = {};
    DWORD size = sizeof(text) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG rc = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    ::RegCloseKey(key);
    if (rc != ERROR_SUCCESS || type != REG_SZ) return L"<none>";
    return text;
}

bool KeyGrantsWorld(HKEY root, const std::wstring& path, REGSAM view) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, READ_CONTROL | view, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
    std::vector<BYTE> buffer(size ? size : 1);
    bool grants = false;
    if (size && ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, buffer.data(), &size) == ERROR_SUCCESS) {
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        PSID worldSid = nullptr;
        if (::GetSecurityDescriptorDacl(buffer.data(), &present, &dacl, &defaulted) && present && dacl &&
            ::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &worldSid)) {
            for (DWORD i = 0; i < dacl->AceCount && !grants; ++i) {
                ACE_HEADER* ace = nullptr;
                if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE)
                    continue;
                auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
                grants = ::EqualSid(&allowed->SidStart, worldSid) != FALSE;
            }
            ::FreeSid(worldSid);
        }
    }
    ::RegCloseKey(key);
    return grants;
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteFile(const std::wstring& path) {
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, "x", 1, &written, nullptr);
    ::CloseHandle(file);
}

void RemoveTree(const std::wstring& path) {
    if (!Exists(path)) return;
    std::wstring from = path + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    op.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&op);
}

HWND WaitForWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    do {
        if (HWND wnd = ::FindWindowW(className, title)) return wnd;
        ::Sleep(50);
    } while (::GetTickCount64() < end);
    return nullptr;
}

void StopResidents() {
    if (!::FindWindowW(L"TTrayForm", L"StartMenuTrayForm")) return;
    (void)RunAndWait(TrayExe(), L"/STOP", L"", 10000);
    for (int i = 0; i < 200 && ::FindWindowW(L"TTrayForm", L"StartMenuTrayForm"); ++i) ::Sleep(25);
}

void WriteMachineSetting(const std::wstring& name, const std::wstring& value) {
    HKEY key = nullptr;
    if (::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, nullptr,
                          &key, nullptr) != ERROR_SUCCESS)
        return;
    ::RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t)));
    ::RegCloseKey(key);
}

void RemoveInstallTraces() {
    HKEY run = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRunKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY, &run) == ERROR_SUCCESS) {
        ::RegDeleteValueW(run, L"Quilmo");
        ::RegCloseKey(run);
    }
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKey);
    for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        HKEY software = nullptr;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_ALL_ACCESS | view, &software) == ERROR_SUCCESS) {
            ::RegDeleteTreeW(software, L"Quilmo");
            ::RegCloseKey(software);
        }
        HKEY classes = nullptr;
        if (::RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_ALL_ACCESS | view, &classes) == ERROR_SUCCESS) {
            ::RegDeleteTreeW(classes, L"{B748FEF6-B4E1-42F4-A361-A2CE5735FAE5}");
            ::RegCloseKey(classes);
        }
    }
}

} // namespace installtest

namespace installtest {

TReportServer::TReportServer()
    : FServer([](SOCKET client, const TRecordedRequest&) {
          TTestHttpServer::Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      }) {
    WriteMachineSetting(L"URL_INSTALLHIT", FServer.URL("/hit?CR=%CR%&Action=%Action%"));
}

int TReportServer::Count(const char* action) const {
    int count = 0;
    for (const auto& request : FServer.Requests())
        if ((request.Path + "?" + request.Body).find(action) != std::string::npos)
            ++count; // the query goes as POST body
    return count;
}

} // namespace installtest
