// Gives the benchmark's prefix the profile of a user who has used the machine a while, so the
// opening and its memory are measured with what a real menu shows: ten recent programs, each a
// shortcut in the user's Start menu (two with names from their folder's desktop.ini), and a Start
// menu of 300 shortcuts in 25 folders. Or takes it away again, leaving an empty recent-programs
// file, so the benchmarks that follow find the prefix as before.
//
//   startmenu_profile make | remove
#include "UniqueHandle.h"

#include <windows.h>
#include <knownfolders.h>
#include <objidl.h>
#include <shlobj.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

// Both folders sit in the user's Start menu Programs folder and are deleted whole on every run, so
// they must hold only what this program makes: the recent-program shortcuts and the 25 shortcut
// groups.
constexpr wchar_t kRecentFolder[] = L"QmoBench Tools\\";
constexpr wchar_t kMenuFolder[] = L"QmoBench Programs\\";

// Returns the path with a trailing backslash so callers can append names directly, or an empty
// string on failure. KF_FLAG_CREATE makes the folder if it does not exist yet.
std::wstring KnownFolder(REFKNOWNFOLDERID id) {
    qmo::TCoTaskMem<wchar_t> path;
    if (FAILED(::SHGetKnownFolderPath(id, KF_FLAG_CREATE, nullptr, path.Put())) || !path) return {};
    std::wstring text = path.Get();
    if (!text.empty() && text.back() != L'\\') text += L'\\';
    return text;
}

// Points a shell link at target and saves it to file through IPersistFile. Returns false if the
// link object cannot be made or saved; SetPath's result is not checked.
bool MakeShortcut(const std::wstring& file, const std::wstring& target) {
    qmo::TComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())))
        return false;
    link->SetPath(target.c_str());
    const auto persist = link.Query<IPersistFile>();
    return persist && SUCCEEDED(persist->Save(file.c_str(), TRUE));
}

// Programs of the prefix with icons of their own.
std::vector<std::wstring> Programs() {
    wchar_t windows[MAX_PATH] = {};
    ::GetWindowsDirectoryW(windows, MAX_PATH);
    // GetWindowsDirectoryW gives no trailing backslash, hence the leading one here.
    const std::wstring system = std::wstring(windows) + L"\\system32\\";
    std::vector<std::wstring> found;
    for (const wchar_t* name :
         {L"notepad.exe", L"regedit.exe", L"winemine.exe", L"cmd.exe", L"taskmgr.exe", L"control.exe", L"winver.exe",
          L"write.exe", L"wordpad.exe", L"winefile.exe", L"msiexec.exe", L"hh.exe", L"clock.exe", L"explorer.exe",
          L"uninstaller.exe", L"wineconsole.exe", L"oleview.exe", L"iexplore.exe"}) {
        const std::wstring path = system + name;
        // Only files that exist are kept, so the list can be shorter than the candidates or empty;
        // callers index it modulo its size.
        if (::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES) found.push_back(path);
    }
    return found;
}

// File name without folder or extension: "C:\\windows\\system32\\notepad.exe" gives "notepad".
// With no backslash, npos + 1 wraps to 0 and the name starts at the beginning.
std::wstring NameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\'), dot = path.find_last_of(L'.');
    return path.substr(slash + 1, dot - slash - 1);
}

// The folder must end with a backslash. Attributes are reset first because the read-only folder
// and hidden system file that make creates would otherwise block deletion. A missing folder is a
// quiet no-op.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data{};
    const HANDLE find = ::FindFirstFileW((folder + L"*").c_str(), &data);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName;
            if (name == L"." || name == L"..") continue;
            const std::wstring path = folder + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) RemoveTree(path + L"\\");
            else ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find, &data));
        ::FindClose(find);
    }
    ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::RemoveDirectoryW(folder.c_str());
}

// CREATE_ALWAYS replaces the file whole; a zero size leaves an empty file, which is how remove
// empties the recent-programs file.
bool WriteFileBytes(const std::wstring& file, const void* data, size_t size) {
    qmo::TKernelHandle f(::CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    DWORD written = 0;
    return f && ::WriteFile(f.Get(), data, static_cast<DWORD>(size), &written, nullptr) && written == size;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const bool make = argc > 1 && std::wcscmp(argv[1], L"make") == 0;
    if (!make && !(argc > 1 && std::wcscmp(argv[1], L"remove") == 0)) {
        std::fprintf(stderr, "usage: startmenu_profile make | remove\n");
        return 2;
    }
    // COM must be initialised before MakeShortcut's CoCreateInstance.
    qmo::TComInit com;
    const std::wstring programs = KnownFolder(FOLDERID_Programs), appData = KnownFolder(FOLDERID_RoamingAppData);
    if (programs.empty() || appData.empty()) return 1;
    const std::wstring recent = programs + kRecentFolder, menu = programs + kMenuFolder;
    // Both modes clear first, so make run twice gives the same tree and remove undoes make.
    RemoveTree(recent);
    RemoveTree(menu);
    const std::wstring data = appData + L"Quilmo\\";
    ::CreateDirectoryW(data.c_str(), nullptr);
    // Stays empty on remove, so mru.dat is written empty.
    std::string mru;
    if (make) {
        const std::vector<std::wstring> targets = Programs();
        if (targets.empty()) return 1;
        ::CreateDirectoryW(recent.c_str(), nullptr);
        // With fewer than ten programs, repeats get the index as a suffix: with 6 found, i = 6
        // reuses targets[0] as "notepad 6.lnk". Each line is the ANSI path, '>' and a count from
        // 40 down to 31.
        for (int i = 0; i < 10; ++i) {
            const std::wstring& target = targets[static_cast<size_t>(i) % targets.size()];
            const std::wstring shortcut = recent + NameOf(target) +
                (i < static_cast<int>(targets.size()) ? std::wstring() : L" " + std::to_wstring(i)) + L".lnk";
            if (!MakeShortcut(shortcut, target)) return 1;
            char narrow[MAX_PATH * 2] = {};
            ::WideCharToMultiByte(CP_ACP, 0, shortcut.c_str(), -1, narrow, sizeof(narrow), nullptr, nullptr);
            mru += std::string(narrow) + ">" + std::to_string(40 - i) + "\r\n";
        }
        // UTF-16 with a byte order mark; 1 % size keeps the index valid when only one program
        // exists.
        const std::wstring ini = L"\xFEFF[LocalizedFileNames]\r\n" + NameOf(targets[0]) + L".lnk=Text Editor\r\n" +
            NameOf(targets[1 % targets.size()]) + L".lnk=Registry Editor\r\n";
        // Size is in bytes. The shell reads desktop.ini only in a read-only or system folder,
        // hence the attributes that follow.
        WriteFileBytes(recent + L"desktop.ini", ini.data(), ini.size() * sizeof(wchar_t));
        ::SetFileAttributesW((recent + L"desktop.ini").c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM);
        ::SetFileAttributesW(recent.c_str(), FILE_ATTRIBUTE_READONLY);

        ::CreateDirectoryW(menu.c_str(), nullptr);
        for (int g = 1; g <= 25; ++g) {
            const std::wstring group = menu + L"Group " + std::to_wstring(g) + L"\\";
            ::CreateDirectoryW(group.c_str(), nullptr);
            for (int p = 1; p <= 12; ++p) {
                // 25 groups of 12 make 300 shortcuts; g * 12 + p runs from 13 to 312, and the
                // suffix p keeps names unique within a group.
                const std::wstring& target = targets[static_cast<size_t>(g * 12 + p) % targets.size()];
                if (!MakeShortcut(group + NameOf(target) + L" " + std::to_wstring(p) + L".lnk", target)) return 1;
            }
        }
    }
    return WriteFileBytes(data + L"mru.dat", mru.data(), mru.size()) ? 0 : 1;
}
