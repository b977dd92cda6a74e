#include "update/UpdateThread.h"

#include "archive/Archive.h"
#include "settings/Settings.h"
#include "shell/ShellUtils.h"
#include "shell/UrlEncoding.h"
#include "sysutil/Event.h"
#include "sysutil/FileOperations.h"
#include "tray/TrayBody.h"
#include "ui/Application.h"
#include "update/Download.h"
#include "update/UpdateSeams.h"
#include "update/UpdateSignature.h"

#include <windows.h>

#include <cwctype>
#include <memory>

std::atomic<bool> UpdateNeedsCompletion{false};

namespace {

std::wstring Trim(const std::wstring& text) {
    size_t first = 0, last = text.size();
    while (first < last && text[first] <= L' ') ++first;
    while (last > first && text[last - 1] <= L' ') --last;
    return text.substr(first, last - first);
}

std::wstring Lower(std::wstring text) {
    for (auto& c : text) c = static_cast<wchar_t>(std::towlower(c));
    return text;
}

std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/:");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// A cabinet entry names a file below the update folder: no drive, no root, no "..".
bool IsContainedName(const std::wstring& name) {
    if (name.empty() || name.find(L':') != std::wstring::npos || name[0] == L'\\' || name[0] == L'/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = name.size();
        if (name.compare(start, end - start, L"..") == 0) return false;
        start = end + 1;
    }
    return true;
}

std::wstring WithBackslash(const std::wstring& folder) {
    return !folder.empty() && folder.back() != L'\\' ? folder + L"\\" : folder;
}

}  // namespace

std::vector<std::wstring> UnpackDownloadedFile(const std::wstring& path) {
    std::vector<std::wstring> entries;
    if (!IsExistingFile(path)) return entries;
    const std::wstring updateFolder = WithBackslash(Settings->UpdateFolder);
    std::vector<std::wstring> names;
    const size_t dot = path.find_last_of(L'.');
    if (dot != std::wstring::npos && Lower(path.substr(dot)) == L".cab") {
        TArchive archive(path);
        // The updater's files inherit the install folder's permissions: nobody else may swap
        // them before they are moved into place.
        if (archive.LoadArchiveContents(&names) && !archive.DecompressToDir(updateFolder, L"", false)) names.clear();
        for (const std::wstring& raw : names) {
            const std::wstring name = Trim(raw);
            if (!IsContainedName(name)) continue;
            const std::wstring file = updateFolder + name;
            if (IsExistingFile(file)) entries.push_back(file);
        }
    } else {
        entries.push_back(path);
    }
    return entries;
}

void InstallDownloadedFile(const std::wstring& path, const std::vector<std::wstring>& entries) {
    const std::wstring installFolder = WithBackslash(Settings->InstallFolder);
    for (const std::wstring& entry : entries) {
        if (!IsExistingFile(entry)) continue;
        const std::wstring target = installFolder + FileNameOf(entry);
        const std::wstring old = InsertBeforeExtension(target, L".old");
        if (IsExistingFile(target)) {
            ForceDeleteFile(old);
            MoveFileW(target.c_str(), old.c_str());
            PauseMs(200);
        }
        if (IsExistingFile(target)) {
            // Locked: stage the new file and replace at the next restart.
            const std::wstring staged = InsertBeforeExtension(target, L".new");
            if (IsExistingFile(staged)) ForceDeleteFile(staged);
            CopyFileGranted(entry, staged, false, true);
            if (!IsExistingFile(staged)) CopyFileGranted(entry, staged, false, true);
            if (IsExistingFile(staged)) {
                ForceDeleteFile(entry);
                MoveFileLater(staged, target, false);
            } else {
                CopyFileGranted(old, staged, false, false);
            }
        } else {
            CopyFileGranted(entry, target, false, true);
            if (!IsExistingFile(target)) CopyFileGranted(entry, target, false, true);
            if (IsExistingFile(target))
                ForceDeleteFile(entry);
            else
                CopyFileGranted(old, target, false, false);
        }
        UpdateNeedsCompletion = true;
        DeleteFileAtRestart(old);
    }
    ForceDeleteFile(path);
}

void StopForUpdate() {
    Application.Terminate();
    SetGlobalEvent(kAppStopEventName);
    UpdateSeams.PauseAfterStop(3000);
}

TUpdateThread::TUpdateThread(const std::wstring& updateList) {
    size_t start = 0;
    while (start < updateList.size()) {
        size_t end = updateList.find(L"\r\n", start);
        if (end == std::wstring::npos) end = updateList.size();
        List.push_back(updateList.substr(start, end - start));
        start = end + 2;
    }
}

bool TUpdateThread::DownloadAll() {
    const std::wstring updateFolder = WithBackslash(Settings->UpdateFolder);
    for (std::wstring& line : List) {
        const size_t eq = line.find(L'=');
        const std::wstring url = eq == std::wstring::npos ? std::wstring() : Trim(line.substr(eq + 1));
        if (url.empty()) continue;
        const std::wstring name = UrlFileName(url);
        // A URL without a file name part would make the folder itself the target.
        if (name.empty() || !IsContainedName(name) || name.find_first_of(L"\\/") != std::wstring::npos) return false;
        const std::wstring target = updateFolder + name;
        auto download = TThread::StartNew<TDownload>(url, target);
        while (!download->DownloadFinished() && !Terminated()) {
            PauseMs(50);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
        if (Terminated()) download->Terminate();
        download->WaitFor();
        if (!download->Succeeded()) return false;
        line = target;
    }
    return true;
}

void TUpdateThread::Execute() {
    UpdateNeedsCompletion = false;
    try {
        if (!List.empty() && Settings) {
            CreateFolderPath(Settings->UpdateFolder);
            if (DownloadAll()) {
                // Everything is unpacked and checked before the first file moves: one file that is
                // not ours refuses the whole update, like a failed download.
                std::vector<std::vector<std::wstring>> entries;
                bool trusted = true;
                for (const std::wstring& line : List) {
                    entries.push_back(line.empty() ? std::vector<std::wstring>() : UnpackDownloadedFile(line));
                    for (const std::wstring& entry : entries.back())
                        if (CheckUpdateSignature(entry) != srValid) trusted = false;
                }
                if (trusted) {
                    for (size_t i = 0; i < List.size(); ++i)
                        if (!List[i].empty()) InstallDownloadedFile(List[i], entries[i]);
                } else {
                    for (size_t i = 0; i < List.size(); ++i) {
                        for (const std::wstring& entry : entries[i]) ForceDeleteFile(entry);
                        if (IsExistingFile(List[i])) ForceDeleteFile(List[i]);
                    }
                }
            }
        }
        if (UpdateNeedsCompletion) Synchronize([] { StopForUpdate(); });
    } catch (...) {
    }
    FFinished = true;
}
