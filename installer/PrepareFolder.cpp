// The setup package's step that makes the chosen folder the program folder before any program file
// is put there (PrepareProgramFolder). The package runs it elevated from its own temporary folder,
// never from the folder it prepares: nothing may run from there before it is clean.
//
//   QuilmoPrepareFolder.exe [/EARLIER] <folder>
//
// /EARLIER: the folder holds the installation that is being upgraded. Exit code 0 when the folder
// is ready, 10 + the TProgramFolderResult otherwise, 2 for a command line it does not understand.
#include "sysutil/ProgramFolder.h"
#include "sysutil/Trace.h"

#include "UniqueHandle.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <vector>

using namespace qmo;

namespace {

constexpr int kBadCommandLine = 2;
constexpr int kFirstFailure = 10;

// As the tray program does: it runs elevated, and no library may come from its own folder or the
// working folder. Its imports are known DLLs or delay-loaded.
void LoadLibrariesFromTheSystemFolderOnly() {
    using TSetDefaultDllDirectories = BOOL(WINAPI*)(DWORD);
    const auto setDefault = reinterpret_cast<TSetDefaultDllDirectories>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetDefaultDllDirectories"));
    if (!setDefault || !setDefault(LOAD_LIBRARY_SEARCH_SYSTEM32)) ::SetDllDirectoryW(L"");
}

// A full path of the folder as the file system spells it, so that it compares with the path the
// system reports for the opened folder; an 8.3 part of an existing folder is spelled out.
std::wstring FullPath(const std::wstring& folder) {
    std::wstring full(MAX_PATH, L'\0');
    DWORD length = ::GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length >= full.size()) {
        full.resize(length);
        length = ::GetFullPathNameW(folder.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    }
    if (length == 0 || length >= full.size()) return {};
    full.resize(length);
    std::wstring spelled(full.size() + MAX_PATH, L'\0');
    length = ::GetLongPathNameW(full.c_str(), spelled.data(), static_cast<DWORD>(spelled.size()));
    if (length == 0 || length >= spelled.size()) return full; // not there yet, or spelled out already
    spelled.resize(length);
    return spelled;
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    LoadLibrariesFromTheSystemFolderOnly();
    std::vector<std::wstring> arguments;
    int argc = 0;
    if (const qmo::TLocalPtr<LPWSTR> argv(::CommandLineToArgvW(::GetCommandLineW(), &argc)); argv) {
        for (int i = 1; i < argc; ++i) arguments.emplace_back(argv.Get()[i]);
    }
    bool earlier = false;
    if (!arguments.empty() && ::CompareStringOrdinal(arguments[0].c_str(), -1, L"/EARLIER", -1, TRUE) == CSTR_EQUAL) {
        earlier = true;
        arguments.erase(arguments.begin());
    }
    if (arguments.size() != 1 || arguments[0].empty()) return kBadCommandLine;
    const std::wstring folder = FullPath(arguments[0]);
    if (folder.empty()) return kFirstFailure + static_cast<int>(TProgramFolderResult::pfUnsuitable);
    const TProgramFolderResult result = PrepareProgramFolder(folder, earlier);
    if (result != TProgramFolderResult::pfReady)
        TraceAt(L"QuilmoPrepareFolder", L"refused " + folder + L": " + std::to_wstring(static_cast<int>(result)));
    return result == TProgramFolderResult::pfReady ? 0 : kFirstFailure + static_cast<int>(result);
}
