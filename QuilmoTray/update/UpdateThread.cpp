#include "update/UpdateThread.h"

#include "SharedNames.h"
#include "archive/Archive.h"
#include "archive/ArchivePath.h"
#include "settings/Settings.h"
#include "shell/ShellUtils.h"
#include "sysutil/Event.h"
#include "sysutil/FileOperations.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"
#include "ui/Application.h"
#include "update/Download.h"
#include "update/UpdateSeams.h"
#include "update/UpdateSignature.h"

#include <windows.h>

#include <memory>

std::atomic<bool> UpdateNeedsCompletion{false};

namespace {

std::wstring FileNameOf(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

std::wstring WithBackslash(const std::wstring& folder) {
    return !folder.empty() && folder.back() != L'\\' ? folder + L"\\" : folder;
}

struct TEntry {
    std::wstring Path, Name;
};

// The files one downloaded file delivers: the cabinet's entries extracted into `unpackFolder`,
// or the file itself. False when the cabinet cannot be read or extracted whole, or names a file
// that is not there afterwards.
bool Unpack(const std::wstring& download, const std::wstring& unpackFolder, std::vector<TEntry>& entries) {
    const size_t dot = download.find_last_of(L'.');
    if (dot == std::wstring::npos || LowerAsciiLetters(download.substr(dot)) != L".cab") {
        entries.push_back({download, FileNameOf(download)});
        return true;
    }
    if (!CreateFolderPath(unpackFolder)) return false;
    TArchive archive(download);
    std::vector<std::wstring> names;
    // The extracted files inherit the protected install folder's permissions.
    if (!archive.LoadArchiveContents(&names) || !archive.DecompressToDir(unpackFolder, L"", false)) return false;
    for (const std::wstring& raw : names) {
        const std::wstring name = TrimBlanks(raw);
        if (!IsSafeArchiveEntryName(name) || !IsPlainFileName(FileNameOf(name))) return false;
        const std::wstring file = unpackFolder + name;
        if (!IsExistingFile(file)) return false;
        entries.push_back({file, FileNameOf(name)});
    }
    return true;
}

} // namespace

struct TUpdateThread::TLineFiles {
    std::wstring Folder; // this line's own folder below the update folder
    std::wstring Download; // the downloaded file
    std::vector<TEntry> Entries;
};

void InstallCheckedFile(const TCheckedFile& file) {
    const std::wstring target = WithBackslash(Settings->InstallFolder) + file.Name;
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
        if (CopyFileFromHandle(file.Handle.Get(), staged) || CopyFileFromHandle(file.Handle.Get(), staged))
            MoveFileLater(staged, target, false);
        else CopyFileGranted(old, staged, false, false);
    } else if (!CopyFileFromHandle(file.Handle.Get(), target) && !CopyFileFromHandle(file.Handle.Get(), target)) {
        // The program must not be left without its file.
        CopyFileGranted(old, target, false, false);
    }
    UpdateNeedsCompletion = true;
    DeleteFileAtRestart(old);
}

void StopForUpdate() {
    Application.Terminate();
    SetGlobalEvent(kAppStopEventName);
    UpdateSeams.PauseAfterStop(3000);
}

TUpdateThread::TUpdateThread(const std::wstring& updateList) {
    if (!ParseUpdateList(updateList, L"\r\n", FLines)) {
        FLines.clear();
        if (!updateList.empty()) Trace(L"TUpdateThread", L"update list refused: a line is no update line");
    }
}

bool TUpdateThread::DownloadAll(std::vector<TLineFiles>& lines) {
    const std::wstring updateFolder = WithBackslash(Settings->UpdateFolder);
    for (size_t i = 0; i < FLines.size(); ++i) {
        TLineFiles files;
        files.Folder = updateFolder + std::to_wstring(i + 1) + L"\\";
        const std::wstring downloadFolder = files.Folder + L"download\\";
        files.Download = downloadFolder + FLines[i].FileName;
        lines.push_back(files);
        if (!CreateFolderPath(downloadFolder)) return false;
        auto download = TThread::StartNew<TDownload>(FLines[i].URL, files.Download);
        while (!download->DownloadFinished() && !Terminated()) {
            PauseMs(50);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
        if (Terminated()) download->Terminate();
        download->WaitFor();
        if (!download->Succeeded()) {
            Trace(L"TUpdateThread", L"download failed, nothing installed: " + FLines[i].URL);
            return false;
        }
    }
    return true;
}

void TUpdateThread::Execute() {
    UpdateNeedsCompletion = false;
    try {
        if (!FLines.empty() && Settings) {
            const std::wstring updateFolder = WithBackslash(Settings->UpdateFolder);
            // What an earlier, interrupted update left must not mix with this one.
            (void)RemoveFolderTree(updateFolder, false);
            std::vector<TLineFiles> lines;
            bool ok = CreateFolderPath(updateFolder) && DownloadAll(lines);
            for (size_t i = 0; ok && i < lines.size(); ++i) {
                ok = Unpack(lines[i].Download, lines[i].Folder + L"files\\", lines[i].Entries);
                if (!ok) Trace(L"TUpdateThread", L"cabinet not unpacked whole, nothing installed: " + FLines[i].URL);
            }
            // Two lines (or one cabinet) delivering the same name: which one would be installed
            // depends on the order, and only one of them could have been checked.
            // Compared the way the file system compares names, all letters' case ignored.
            std::vector<std::wstring> names;
            for (size_t i = 0; ok && i < lines.size(); ++i) {
                for (const TEntry& entry : lines[i].Entries) {
                    for (const std::wstring& name : names)
                        if (ok && SameTextOrdinal(name, entry.Name)) {
                            Trace(L"TUpdateThread", L"file delivered twice, nothing installed: " + entry.Name);
                            ok = false;
                        }
                    names.push_back(entry.Name);
                }
            }
            // Checked only once everything is unpacked, and held from here until copied.
            std::vector<TCheckedFile> checked;
            for (size_t i = 0; ok && i < lines.size(); ++i) {
                for (const TEntry& entry : lines[i].Entries) {
                    qmo::TKernelHandle handle(CreateFileW(entry.Path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
                    const TSignatureResult result = handle
                        ? CheckUpdateFile(handle.Get(), entry.Path, WithBackslash(Settings->InstallFolder) + entry.Name)
                        : srNotVerified;
                    if (result != srValid) {
                        Trace(L"TUpdateThread",
                              L"file refused (" + std::wstring(SignatureResultText(result)) +
                                  L"), nothing installed: " + entry.Name);
                        ok = false;
                        break;
                    }
                    checked.push_back({entry.Path, entry.Name, std::move(handle)});
                }
            }
            if (ok)
                for (const TCheckedFile& file : checked) InstallCheckedFile(file);
            checked.clear();
            for (const TLineFiles& line : lines) (void)RemoveFolderTree(line.Folder, false);
        }
        if (UpdateNeedsCompletion) Synchronize([] { StopForUpdate(); });
    } catch (...) {
        TraceCaught(L"TUpdateThread");
    }
    FFinished = true;
}
