// Planted beside a program under the name of a system library it uses (version.dll and the other
// libraries that are not known DLLs): if it is ever loaded, it leaves "<its name>-loaded.txt" in
// the folder that QMO_PLANTED_MARKERS names (beside itself without it). It stands in for what
// version.dll exports to the programs, failing every call, so a program that loaded it at start
// still starts and the marker, not a failed start, tells.
#include <windows.h>

#include <string>

namespace {

void LeaveMarker(HINSTANCE self) {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(self, path, MAX_PATH);
    std::wstring module(path);
    const size_t slash = module.find_last_of(L'\\');
    std::wstring name = module.substr(slash + 1);
    name = name.substr(0, name.find_last_of(L'.'));
    wchar_t markers[MAX_PATH] = {};
    const DWORD length = ::GetEnvironmentVariableW(L"QMO_PLANTED_MARKERS", markers, MAX_PATH);
    const std::wstring folder = length > 0 && length < MAX_PATH ? std::wstring(markers) : module.substr(0, slash);
    HANDLE file = ::CreateFileW((folder + L"\\" + name + L"-loaded.txt").c_str(), GENERIC_WRITE, 0, nullptr,
                                CREATE_ALWAYS, 0, nullptr);
    if (file != INVALID_HANDLE_VALUE) ::CloseHandle(file);
}

} // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) LeaveMarker(self);
    return TRUE;
}

extern "C" DWORD WINAPI PlantedGetFileVersionInfoSizeW(LPCWSTR, LPDWORD handle) {
    if (handle) *handle = 0;
    ::SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
}

extern "C" BOOL WINAPI PlantedGetFileVersionInfoW(LPCWSTR, DWORD, DWORD, LPVOID) {
    ::SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return FALSE;
}

extern "C" BOOL WINAPI PlantedVerQueryValueW(LPCVOID, LPCWSTR, LPVOID* buffer, PUINT length) {
    if (buffer) *buffer = nullptr;
    if (length) *length = 0;
    return FALSE;
}
