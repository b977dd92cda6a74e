/*
 * Finds the folders of the Windows installation and of the current user, and reaches the shell's
 * system image list. Each getter computes its folder at most once per process through Cached.
 * Win32 directory calls go through FromBuffer, registry values through ReadFolderValue and CSIDL
 * folders through GetSpecialFolder. All three end in FinishFolderText, so a found folder ends in a
 * backslash and a missing one is empty. Some getters fall back on others: the 32-bit Program Files
 * folder falls back on the registry value, and AppData falls back on the Shell Folders key.
 */
#include "shell/SystemPaths.h"

#include "sysutil/Registry.h"
#include "sysutil/SystemInfo.h"
#include "sysutil/Trace.h"

#include "UniqueHandle.h"

#include <commctrl.h>
#include <commoncontrols.h>
#include <shlobj.h>

namespace qmo {

// MinGW's libuuid has no IID_IImageList; the one definition of the program.
extern "C" __declspec(selectany) const IID IID_IImageList = {
    0x46EB5926, 0x582E, 0x4017, {0x9F, 0xDF, 0xE8, 0x99, 0x8D, 0xAA, 0x09, 0x50}};

namespace {

const wchar_t kShellFoldersKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
const wchar_t kCurrentVersionKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// A tab never occurs in a path: a cache holding exactly one tab has not been computed yet.
const wchar_t kNotComputed[] = L"\t";

// Runs compute only while the cache still holds the tab marker. Afterwards the cache holds either
// a folder or an empty text, and neither equals the marker. So an exception, or a compute that
// finds nothing, caches the empty result for good, and it is never retried.
template <typename F>
std::wstring Cached(std::wstring& cache, F compute) {
    if (cache == kNotComputed) {
        try {
            cache = compute();
        } catch (...) {
            TraceCaught();
            cache.clear();
        }
    }
    return cache;
}

// Every cache starts as the marker, so the first call of its getter computes it.
std::wstring GWindowsFolder = kNotComputed;
std::wstring GSystemFolder = kNotComputed;
std::wstring GSystemFolder32 = kNotComputed;
std::wstring GProgramFilesFolder32 = kNotComputed;
std::wstring GNativeProgramFilesFolder = kNotComputed;
std::wstring GProgramFilesFromRegistry = kNotComputed;
std::wstring GUserDesktopFolder = kNotComputed;
std::wstring GCommonDesktopFolder = kNotComputed;
std::wstring GAppDataFolder = kNotComputed;

// `fill` returns the number of characters written, or the size it would need when the buffer is
// too small. With 255 units, "C:\Windows" gives n = 10, which is cut to 10 and finished as
// "C:\Windows\". A folder needing 300 units returns n >= 255 and gives an empty text. So does a
// failure, which returns 0.
template <typename F>
std::wstring FromBuffer(size_t size, F fill) {
    std::wstring buffer(size, L'\0');
    UINT n = fill(buffer.data(), static_cast<UINT>(buffer.size()));
    if (n == 0 || n >= buffer.size()) return {}; // failed, or the folder does not fit
    buffer.resize(n);
    return FinishFolderText(std::move(buffer));
}

// Any exception from the registry read is traced and turns into an empty text, as does a missing
// value.
std::wstring ReadFolderValue(HKEY root, const wchar_t* subKey, const wchar_t* valueName) {
    try {
        std::wstring text;
        if (!ReadRegString(root, subKey, valueName, text)) return {};
        return FinishFolderText(std::move(text));
    } catch (...) {
        TraceCaught();
        return {};
    }
}

} // namespace

// Registry and buffer texts may carry NULs after the real text: "abc\0\0" gives "abc". A text
// without a NUL is returned unchanged.
std::wstring TrimAtNul(std::wstring text) {
    const size_t nul = text.find(L'\0');
    if (nul != std::wstring::npos) text.resize(nul);
    return text;
}

// "C:\Windows" gives "C:\Windows\". "C:\" stays as it is. An empty text stays empty, so a missing
// folder never becomes a lone backslash.
std::wstring FinishFolderText(std::wstring text) {
    text = TrimAtNul(std::move(text));
    if (!text.empty() && text.back() != L'\\') text += L'\\';
    return text;
}

std::wstring GetWindowsFolder() {
    return Cached(GWindowsFolder,
                  [] { return FromBuffer(255, [](wchar_t* b, UINT n) { return ::GetWindowsDirectoryW(b, n); }); });
}

std::wstring GetSystemFolder() {
    return Cached(GSystemFolder,
                  [] { return FromBuffer(255, [](wchar_t* b, UINT n) { return ::GetSystemDirectoryW(b, n); }); });
}

std::wstring GetSystemFolder32() {
    return Cached(GSystemFolder32, []() -> std::wstring {
        // On 32-bit Windows the system folder already is the 32-bit one. This call also fills
        // GSystemFolder's cache.
        if (!IsWin64()) return GetSystemFolder();
        return FromBuffer(MAX_PATH, [](wchar_t* b, UINT n) { return ::GetSystemWow64DirectoryW(b, n); });
    });
}

std::wstring GetProgramFilesFolder32() {
    return Cached(GProgramFilesFolder32, [] {
        // An empty shell answer falls back on ProgramFilesDir, read in the calling thread's
        // registry view.
        std::wstring folder = GetSpecialFolder(CSIDL_PROGRAM_FILESX86);
        return folder.empty() ? GetProgramFilesFromRegistry() : folder;
    });
}

std::wstring GetNativeProgramFilesFolder() {
    return Cached(GNativeProgramFilesFolder, []() -> std::wstring {
        if (!IsWin64()) return GetProgramFilesFromRegistry();
        // The main thread reads in the 32-bit view; this one value must come from the 64-bit one.
        const bool previous = UseRegistry64View;
        UseRegistry64View = true;
        qmo::TScopeExit restore([previous] { UseRegistry64View = previous; });
        return ReadProgramFilesDirValue();
    });
}

std::wstring GetProgramFilesFromRegistry() {
    return Cached(GProgramFilesFromRegistry, [] { return ReadProgramFilesDirValue(); });
}

std::wstring GetUserDesktopFolder() {
    return Cached(GUserDesktopFolder, [] { return ReadShellFolderValue(HKEY_CURRENT_USER, L"Desktop"); });
}

std::wstring GetCommonDesktopFolder() {
    return Cached(GCommonDesktopFolder, [] { return ReadShellFolderValue(HKEY_LOCAL_MACHINE, L"Common Desktop"); });
}

std::wstring GetAppDataFolder() {
    return Cached(GAppDataFolder, [] {
        std::wstring folder;
        // SHGetFolderPathW is tried only on Vista or later. Before that, or when it finds nothing,
        // the value comes from the Shell Folders key.
        if (IsVistaOrLater()) folder = GetSpecialFolder(CSIDL_APPDATA);
        if (folder.empty()) folder = ReadShellFolderValue(HKEY_CURRENT_USER, L"AppData");
        return folder;
    });
}

std::wstring GetSpecialFolder(int csidl) {
    try {
        // The buffer is zero-filled and one unit larger than the MAX_PATH that SHGetFolderPathW
        // may write, including its NUL. The fixed-length text built from it is then cut at the
        // folder's end by FinishFolderText.
        wchar_t buffer[MAX_PATH + 1] = {};
        if (FAILED(::SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buffer))) return {};
        return FinishFolderText(std::wstring(buffer, MAX_PATH));
    } catch (...) {
        TraceCaught();
        return {};
    }
}

std::wstring ReadShellFolderValue(HKEY root, const wchar_t* valueName) {
    return ReadFolderValue(root, kShellFoldersKey, valueName);
}

std::wstring ReadProgramFilesDirValue() {
    return ReadFolderValue(HKEY_LOCAL_MACHINE, kCurrentVersionKey, L"ProgramFilesDir");
}

// SHGetImageList is reached by its ordinal, 727, through GetProcAddress rather than by name. Each
// of the three early returns reports E_NOTIMPL, and otherwise the function's own HRESULT is passed
// back.
HRESULT ShellGetImageList(int kind, REFIID iid, void** list) {
    if (!IsWinNT()) return E_NOTIMPL;
    qmo::TModule shell32(::LoadLibraryW(L"shell32.dll"));
    if (!shell32) return E_NOTIMPL;
    using TSHGetImageList = HRESULT(WINAPI*)(int, REFIID, void**);
    auto fn = reinterpret_cast<TSHGetImageList>(::GetProcAddress(shell32.Get(), MAKEINTRESOURCEA(727)));
    if (!fn) return E_NOTIMPL;
    return fn(kind, iid, list);
}

} // namespace qmo
