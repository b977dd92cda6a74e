/*
 * Makes copies of one module file in folders named after this process, under the Program Files
 * folders, the Windows folder, the temporary folder and a share served by Wine. Each accessor
 * hands its own cached member to Copy, which fills it only once a copy succeeds and leaves it
 * empty when the location is unknown. The destructor deletes every folder Copy made, newest first,
 * then removes the shared UNC folders only if they are empty.
 */
#include "support/ModuleCopies.h"

#include "support/ScratchFiles.h"

#include <windows.h>

namespace testsupport {

namespace {

std::wstring Variable(const wchar_t* name) {
    wchar_t value[MAX_PATH] = {};
    const DWORD n = ::GetEnvironmentVariableW(name, value, MAX_PATH);
    // GetEnvironmentVariableW returns 0 when the variable is unset and the needed size when the
    // buffer is too small, so both cases give an empty string.
    return n > 0 && n < MAX_PATH ? std::wstring(value, n) : std::wstring();
}

std::wstring Pid() { return std::to_wstring(::GetCurrentProcessId()); }

} // namespace

TModuleCopies::TModuleCopies(std::wstring module) : FModule(std::move(module)) {
    const size_t slash = FModule.find_last_of(L'\\');
    // C:\a\b.dll gives b.dll; a name without a backslash is kept whole.
    FName = slash == std::wstring::npos ? FModule : FModule.substr(slash + 1);
}

TModuleCopies::~TModuleCopies() {
    for (auto it = FFolders.rbegin(); it != FFolders.rend(); ++it) DeleteTree(*it);
    // Shared with other test programs' shares: removed only once empty.
    for (auto it = FSharedFolders.rbegin(); it != FSharedFolders.rend(); ++it) ::RemoveDirectoryW(it->c_str());
}

const std::wstring& TModuleCopies::Copy(std::wstring& copy, const std::wstring& folder) {
    if (!copy.empty() || folder.empty()) return copy;
    // A folder already at that path is deleted first; the folder is recorded even if the copy then
    // fails, so the destructor still removes it.
    DeleteTree(folder);
    ::CreateDirectoryW(folder.c_str(), nullptr);
    FFolders.push_back(folder);
    if (::CopyFileW(FModule.c_str(), (folder + FName).c_str(), FALSE)) copy = folder + FName;
    return copy;
}

const std::wstring& TModuleCopies::InProgramFiles() {
    const std::wstring root = Variable(L"ProgramFiles");
    return Copy(FProgramFiles, root.empty() ? root : root + L"\\Qmo Test " + Pid() + L"\\");
}

const std::wstring& TModuleCopies::InProgramFilesX86() {
    const std::wstring root = Variable(L"ProgramFiles(x86)");
    return Copy(FProgramFilesX86, root.empty() ? root : root + L"\\Qmo Test " + Pid() + L"\\");
}

const std::wstring& TModuleCopies::InWindows() {
    wchar_t windows[MAX_PATH] = {};
    const UINT n = ::GetWindowsDirectoryW(windows, MAX_PATH);
    return Copy(FWindows,
                n == 0 || n >= MAX_PATH ? std::wstring() : std::wstring(windows) + L"\\Qmo Test " + Pid() + L"\\");
}

const std::wstring& TModuleCopies::Outside() {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    return Copy(FOutside, std::wstring(temp) + L"qmo-module-" + Pid() + L"\\");
}

// Wine reaches "\\server\share\..." through "<prefix>/dosdevices/unc/server/share/..."; the
// prefix's folder is seen through drive Z:, the Linux root.
const std::wstring& TModuleCopies::OnShare() {
    if (!FShare.empty()) return FShare;
    std::wstring prefix = Variable(L"WINEPREFIX");
    if (prefix.empty() || prefix[0] != L'/') return FShare;
    for (wchar_t& c : prefix)
        if (c == L'/') c = L'\\';
    const std::wstring unc = L"Z:" + prefix + L"\\dosdevices\\unc\\";
    for (const std::wstring& folder : {unc, unc + L"127.0.0.1"})
        if (::CreateDirectoryW(folder.c_str(), nullptr)) FSharedFolders.push_back(folder);
    std::wstring served;
    Copy(served, unc + L"127.0.0.1\\qmo-" + Pid() + L"\\");
    const std::wstring share = L"\\\\127.0.0.1\\qmo-" + Pid() + L"\\" + FName;
    // Set only when the local copy exists and the UNC path resolves, so FShare stays empty
    // otherwise.
    if (!served.empty() && ::GetFileAttributesW(share.c_str()) != INVALID_FILE_ATTRIBUTES) FShare = share;
    return FShare;
}

} // namespace testsupport
