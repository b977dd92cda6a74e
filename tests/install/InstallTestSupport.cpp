/*
 * Shared helpers for the install tests: paths to the build's test programs, starting a program and
 * waiting for it, registry and folder probes, and removing what an installation leaves behind.
 * TPlantedLibraries saves and changes Wine's per-library override values in HKEY_CURRENT_USER when
 * it is built, and puts them back when it is destroyed. It also points planted libraries at its
 * own marker folder through QMO_PLANTED_MARKERS, which Loaded then reads. TReportServer answers
 * every request with an empty 200, writes its URL into the machine-wide settings, and Count
 * searches the recorded requests.
 */
#include "InstallTestSupport.h"

#include "sysutil/ProgramFolder.h"

#include <aclapi.h>
#include <sddl.h>
#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

using namespace qmo;

namespace installtest {

std::wstring PlantedExe() { return BuildFolder() + L"\\tests\\install\\planted_program.exe"; }
std::wstring PlantedLibrary() { return BuildFolder() + L"\\tests\\install\\planted_library.dll"; }
std::wstring PrepareFolderExe() { return BuildFolder() + L"\\installer\\QuilmoPrepareFolder.exe"; }
std::wstring AlteredPathHostExe() { return BuildFolder() + L"\\tests\\install\\altered_path_host.exe"; }

std::wstring DataFolder() {
    wchar_t appData[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, appData);
    return std::wstring(appData) + L"\\Quilmo";
}

long RunAndWait(const std::wstring& exe, const std::wstring& arguments, const std::wstring& directory,
                DWORD timeoutMs) {
    // The program path is quoted so spaces in it survive, and arguments are added after one space
    // only when there are any: "C:\a b\x.exe" with "/STOP" becomes "\"C:\a b\x.exe\" /STOP".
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
    // One wchar_t of the zeroed buffer is kept back so the text stays terminated even when the
    // stored value has no terminator: 2048 bytes of buffer, 2046 allowed.
    DWORD size = sizeof(text) - sizeof(wchar_t);
    DWORD type = 0;
    const LONG rc = ::RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text), &size);
    ::RegCloseKey(key);
    // A value of any other type, such as REG_EXPAND_SZ, also counts as none.
    if (rc != ERROR_SUCCESS || type != REG_SZ) return L"<none>";
    return text;
}

bool KeyGrantsWorld(HKEY root, const std::wstring& path, REGSAM view) {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(root, path.c_str(), 0, READ_CONTROL | view, &key) != ERROR_SUCCESS) return false;
    DWORD size = 0;
    ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, nullptr, &size);
    // At least one byte, so data() is usable even when the size stays zero; a zero size skips the
    // second call.
    std::vector<BYTE> buffer(size ? size : 1);
    bool grants = false;
    if (size && ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, buffer.data(), &size) == ERROR_SUCCESS) {
        BOOL present = FALSE, defaulted = FALSE;
        PACL dacl = nullptr;
        SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
        PSID worldSid = nullptr;
        // A DACL that is absent or null leaves grants false.
        if (::GetSecurityDescriptorDacl(buffer.data(), &present, &dacl, &defaulted) && present && dacl &&
            ::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &worldSid)) {
            // Stops at the first plain allow entry for the world SID, whatever its access mask;
            // deny entries and other entry types are skipped.
            for (DWORD i = 0; i < dacl->AceCount && !grants; ++i) {
                ACE_HEADER* ace = nullptr;
                if (!::GetAce(dacl, i, reinterpret_cast<void**>(&ace)) || ace->AceType != ACCESS_ALLOWED_ACE_TYPE)
                    continue;
                auto* allowed = reinterpret_cast<ACCESS_ALLOWED_ACE*>(ace);
                // SidStart is where the SID stored inside the entry begins, so its address is the
                // entry's SID.
                grants = ::EqualSid(&allowed->SidStart, worldSid) != FALSE;
            }
            ::FreeSid(worldSid);
        }
    }
    ::RegCloseKey(key);
    return grants;
}

// True for files and folders alike.
bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

void WriteFile(const std::wstring& path) {
    // CREATE_ALWAYS replaces any existing file with a one-byte file; a failure to open is silently
    // ignored.
    HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, "x", 1, &written, nullptr);
    ::CloseHandle(file);
}

void RemoveTree(const std::wstring& path) {
    if (!Exists(path)) return;
    // SHFileOperationW wants pFrom ended by two nulls: the appended L'\0' is one, c_str() adds the
    // other.
    std::wstring from = path + L'\0';
    SHFILEOPSTRUCTW op{};
    op.wFunc = FO_DELETE;
    op.pFrom = from.c_str();
    // No confirmation, progress or error dialogs, so an unattended test cannot block on one.
    op.fFlags = FOF_NO_UI;
    ::SHFileOperationW(&op);
}

HWND WaitForWindow(const wchar_t* className, const wchar_t* title, DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    // The window is looked for at least once even with a zero timeout, then every 50 ms until the
    // deadline.
    do {
        if (HWND wnd = ::FindWindowW(className, title)) return wnd;
        ::Sleep(50);
    } while (::GetTickCount64() < end);
    return nullptr;
}

void StopResidents() {
    // With no resident tray window there is nothing to stop, and the tray program is not started.
    if (!::FindWindowW(L"TTrayForm", L"StartMenuTrayForm")) return;
    (void)RunAndWait(TrayExe(), L"/STOP", L"", 10000);
    // Waits at most 200 × 25 ms = 5 s for the window to go.
    for (int i = 0; i < 200 && ::FindWindowW(L"TTrayForm", L"StartMenuTrayForm"); ++i) ::Sleep(25);
}

void WriteMachineSetting(const std::wstring& name, const std::wstring& value) {
    HKEY key = nullptr;
    // The 32-bit registry view is used, and a failure to create the key is silently ignored.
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
    // Both registry views are cleared because the 32-bit and 64-bit Software and CLSID branches
    // can be distinct; keys that are missing or cannot be opened are skipped.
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

bool OpenToEverybody(const std::wstring& folder) {
    qmo::TLocalSecurityDescriptor descriptor;
    // One inheritable (OICI) allow entry granting full file access (FA) to Everyone (WD).
    if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:(A;OICI;FA;;;WD)", SDDL_REVISION_1,
                                                                descriptor.Put(), nullptr))
        return false;
    BOOL present = FALSE, defaulted = FALSE;
    PACL dacl = nullptr;
    if (!::GetSecurityDescriptorDacl(descriptor.Get(), &present, &dacl, &defaulted)) return false;
    // Succeeds only when the DACL is set and the folder then no longer passes
    // OnlyAdministratorsCanChange, so the change is confirmed as the system reports it.
    return ::SetNamedSecurityInfoW(const_cast<LPWSTR>(folder.c_str()), SE_FILE_OBJECT, DACL_SECURITY_INFORMATION,
                                   nullptr, nullptr, dacl, nullptr) == ERROR_SUCCESS &&
        !OnlyAdministratorsCanChange(folder);
}

bool OnlyAdministratorsCanChange(const std::wstring& folder) {
    qmo::TLocalSecurityDescriptor descriptor;
    PSID owner = nullptr;
    PACL dacl = nullptr;
    // owner and dacl point into the descriptor, which TLocalSecurityDescriptor frees.
    if (::GetNamedSecurityInfoW(folder.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION,
                                &owner, nullptr, &dacl, nullptr, descriptor.Put()) != ERROR_SUCCESS)
        return false;
    std::vector<BYTE> installer = InstallingAdministrator();
    // An empty installer SID is passed as nullptr, not as a pointer to empty data.
    return OnlyAdministratorsControl(descriptor.Get(), installer.empty() ? nullptr : installer.data(),
                                     TFolderRights::frChange);
}

std::vector<std::wstring> FolderNames(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    qmo::TFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &data));
    // A folder that is missing or cannot be read gives an empty list.
    if (!find) return names;
    do {
        const std::wstring name = data.cFileName;
        if (name != L"." && name != L"..") names.push_back(name);
    } while (::FindNextFileW(find.Get(), &data));
    // Sorted so tests can compare lists regardless of the order the search returned them in.
    std::sort(names.begin(), names.end());
    return names;
}

namespace {

constexpr const wchar_t* kWineOverrides = L"Software\\Wine\\DllOverrides";

} // namespace

TPlantedLibraries::TPlantedLibraries(std::vector<std::wstring> names) : FNames(std::move(names)) {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends its result with a backslash, so the folder name is appended directly.
    FMarkers = std::wstring(temp) + L"qmo-planted-markers";
    // Clears markers left by an earlier object, so Loaded reports only this object's loads.
    RemoveTree(FMarkers);
    ::CreateDirectoryW(FMarkers.c_str(), nullptr);
    ::SetEnvironmentVariableW(L"QMO_PLANTED_MARKERS", FMarkers.c_str());
    // Read by every Wine process when it starts; WINEDLLOVERRIDES changed here would reach no
    // child (Wine hands children the Unix environment it was started with).
    for (const std::wstring& name : FNames) {
        // Saved at the same index as its name, so the destructor can restore values pairwise.
        FSavedOverrides.push_back(ReadString(HKEY_CURRENT_USER, kWineOverrides, name, 0));
        qmo::TRegKey key;
        if (::RegCreateKeyExW(HKEY_CURRENT_USER, kWineOverrides, 0, nullptr, 0, KEY_SET_VALUE, nullptr, key.Put(),
                              nullptr) == ERROR_SUCCESS) {
            // Wine loads a library found along the search path before its builtin one.
            const std::wstring order = L"native,builtin";
            ::RegSetValueExW(key.Get(), name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(order.c_str()),
                             static_cast<DWORD>((order.size() + 1) * sizeof(wchar_t)));
        }
    }
}

TPlantedLibraries::~TPlantedLibraries() {
    qmo::TRegKey key;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kWineOverrides, 0, KEY_SET_VALUE, key.Put()) == ERROR_SUCCESS) {
        for (size_t i = 0; i < FNames.size(); ++i) {
            if (FSavedOverrides[i] == L"<none>") {
                ::RegDeleteValueW(key.Get(), FNames[i].c_str());
            } else {
                ::RegSetValueExW(key.Get(), FNames[i].c_str(), 0, REG_SZ,
                                 reinterpret_cast<const BYTE*>(FSavedOverrides[i].c_str()),
                                 static_cast<DWORD>((FSavedOverrides[i].size() + 1) * sizeof(wchar_t)));
            }
        }
    }
    ::SetEnvironmentVariableW(L"QMO_PLANTED_MARKERS", nullptr);
    RemoveTree(FMarkers);
}

bool TPlantedLibraries::PlantIn(const std::wstring& folder) const {
    for (const std::wstring& name : FNames)
        if (!::CopyFileW(PlantedLibrary().c_str(), (folder + L"\\" + name + L".dll").c_str(), FALSE)) return false;
    return true;
}

std::vector<std::wstring> TPlantedLibraries::Loaded() const {
    std::vector<std::wstring> loaded;
    // "version-loaded.txt" becomes "version"; a name without "-loaded" is kept whole, since substr
    // with npos takes everything.
    for (const std::wstring& name : FolderNames(FMarkers)) loaded.push_back(name.substr(0, name.find(L"-loaded")));
    return loaded;
}

} // namespace installtest

namespace installtest {

TReportServer::TReportServer()
    : FServer([](SOCKET client, const TRecordedRequest&) {
          TTestHttpServer::Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
      }) {
    // %CR% and %Action% are written into the URL literally.
    WriteMachineSetting(L"URL_INSTALLHIT", FServer.URL("/hit?CR=%CR%&Action=%Action%"));
}

int TReportServer::Count(const char* action) const {
    int count = 0;
    // The path and body are joined so an action is found whether it travels in the URL or as a
    // POST body; each matching request counts once.
    for (const auto& request : FServer.Requests())
        if ((request.Path + "?" + request.Body).find(action) != std::string::npos)
            ++count; // the query goes as POST body
    return count;
}

} // namespace installtest
