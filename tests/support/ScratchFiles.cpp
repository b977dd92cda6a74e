/*
 * Writes small test files, makes a per-process scratch folder under the temporary folder and
 * removes whole folder trees. FreshScratchFolder calls DeleteTree before CreateDirectoryW, so a
 * folder left by an earlier run with the same process id is emptied first. DeleteTree works on
 * paths that end with a backslash, which FreshScratchFolder always gives.
 */
#include "support/ScratchFiles.h"

#include "UniqueHandle.h"

#include <windows.h>

namespace testsupport {

void WriteTextFile(const std::wstring& path, const std::wstring& text) {
    qmo::TKernelHandle h(
        ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    ::WriteFile(h.Get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
}

std::wstring FreshScratchFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH] = {};
    ::GetTempPathW(MAX_PATH, temp);
    // GetTempPathW ends with a backslash, so temp "C:\Temp\", name "probe" and process 42 give
    // "C:\Temp\probe-42\".
    const std::wstring folder = std::wstring(temp) + name + L"-" + std::to_wstring(::GetCurrentProcessId()) + L"\\";
    DeleteTree(folder);
    // If the old folder could not be fully removed, CreateDirectoryW fails and the empty result is
    // returned.
    return ::CreateDirectoryW(folder.c_str(), nullptr) ? folder : std::wstring();
}

void DeleteTree(const std::wstring& folder) {
    // An empty or unfinished path would name the current folder: a test whose scratch folder could
    // not be made would empty the folder it was started in.
    if (folder.size() < 3 || folder.back() != L'\\') return;
    WIN32_FIND_DATAW data{};
    qmo::TFindHandle find(::FindFirstFileW((folder + L"*").c_str(), &data));
    if (find) {
        do {
            const std::wstring name = data.cFileName;
            // Without skipping these, the recursion would enter the folder itself and its parent.
            if (name == L"." || name == L"..") continue;
            // Read-only is cleared first, because DeleteFileW refuses a read-only file.
            const std::wstring path = folder + name;
            ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            const bool directory = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
            // Only real folders are recursed into. The added backslash keeps the path past the
            // guard and in front of the "*" pattern.
            if (directory && !(data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) DeleteTree(path + L"\\");
            else if (directory) ::RemoveDirectoryW(path.c_str());
            else ::DeleteFileW(path.c_str());
        } while (::FindNextFileW(find.Get(), &data));
    }
    // The search handle is closed before the folder itself is removed, so none of ours stays open
    // on it.
    find.Reset();
    ::RemoveDirectoryW(folder.c_str());
}

} // namespace testsupport
