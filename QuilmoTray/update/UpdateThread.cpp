#include "update/UpdateThread.h"

#include "SharedNames.h"
#include "archive/ArchiveError.h"
#include "archive/CabinetReader.h"
#include "settings/Settings.h"
#include "shell/ShellUtils.h"
#include "sysutil/Event.h"
#include "sysutil/FileOperations.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"
#include "ui/Application.h"
#include "update/Download.h"
#include "update/UpdateSignature.h"

#include <windows.h>

#include <cstring>
#include <memory>
#include <vector>

namespace qmo {

namespace {

std::wstring WithBackslash(const std::wstring& folder) {
    return !folder.empty() && folder.back() != L'\\' ? folder + L"\\" : folder;
}

// Room for `bytes` more in the folder's volume, with a reserve left for everybody else.
bool HasRoomFor(const std::wstring& folder, std::uint64_t bytes) {
    constexpr std::uint64_t kReserve = 16ull << 20;
    ULARGE_INTEGER available{};
    if (!GetDiskFreeSpaceExW(folder.c_str(), &available, nullptr, nullptr)) return false;
    return available.QuadPart >= bytes + kReserve;
}

// Whether `target` holds exactly the bytes behind `checked`. By contents, not by version
// resource: reading a version resource by path can give the loaded image of the running program
// that used to have that path (Wine 8).
bool SameContents(HANDLE checked, const std::wstring& target) {
    const qmo::TKernelHandle placed(CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                                FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER zero{}, a{}, b{};
    if (!placed || !GetFileSizeEx(checked, &a) || !GetFileSizeEx(placed.Get(), &b) || a.QuadPart != b.QuadPart ||
        !SetFilePointerEx(checked, zero, nullptr, FILE_BEGIN))
        return false;
    std::vector<char> left(1 << 16), right(1 << 16);
    for (;;) {
        DWORD readLeft = 0, readRight = 0;
        if (!ReadFile(checked, left.data(), static_cast<DWORD>(left.size()), &readLeft, nullptr) ||
            !ReadFile(placed.Get(), right.data(), static_cast<DWORD>(right.size()), &readRight, nullptr) ||
            readLeft != readRight)
            return false;
        if (readLeft == 0) return true;
        if (std::memcmp(left.data(), right.data(), readLeft) != 0) return false;
    }
}

// The one file a downloaded file delivers: the download itself, or the one member of a cabinet,
// which must be the entry's program file within the size cap; all of that is read from the
// cabinet's directory before anything is extracted into `unpackFolder`. False (traced) otherwise.
bool Unpack(const TUpdateLine& line, const std::wstring& download, const std::wstring& unpackFolder,
            std::wstring& file) {
    if (!line.IsCabinet()) {
        file = download;
        return true;
    }
    try {
        TCabinetReader reader;
        if (!reader.Open(download)) {
            Trace(L"no cabinet (" + reader.LastError() + L"): " + line.URL);
            return false;
        }
        const std::vector<TCabinetMember> members = reader.Members();
        if (members.size() != 1 || !SameTextOrdinal(members[0].Name, line.Target)) {
            Trace(L"a cabinet must hold exactly " + line.Target + L": " + line.URL);
            return false;
        }
        if (members[0].Size > kMaxUpdateFileBytes) {
            Trace(L"cabinet member larger than allowed: " + line.URL);
            return false;
        }
        if (!CreateFolderPath(unpackFolder) || !HasRoomFor(unpackFolder, members[0].Size)) {
            Trace(L"no room to unpack: " + line.URL);
            return false;
        }
        reader.MaxFileBytes = kMaxUpdateFileBytes;
        reader.Extract(unpackFolder, [&line](const std::wstring& name) { return SameTextOrdinal(name, line.Target); });
        file = unpackFolder + line.Target;
        return IsExistingFile(file) && FileSizeOf(file) == static_cast<int64_t>(members[0].Size);
    } catch (const EArchiveError& e) {
        Trace(L"cabinet not unpacked (" + e.Message() + L"): " + line.URL);
        return false;
    }
}

} // namespace

struct TUpdateThread::TLineFiles {
    std::wstring Folder; // this line's own folder below the update folder
    std::wstring Download; // the downloaded file
    std::wstring File; // the program file it delivers, once unpacked
};

bool InstallCheckedFile(const TCheckedFile& file, std::wstring& staged) {
    staged.clear();
    const std::wstring target = WithBackslash(Settings->InstallFolder) + file.Name;
    const std::wstring old = InsertBeforeExtension(target, L".old");
    if (IsExistingFile(target)) {
        ForceDeleteFile(old);
        MoveFileW(target.c_str(), old.c_str());
        PauseMs(200);
    }
    if (IsExistingFile(target)) {
        // Locked: stage the new file and replace at the next restart. When even that fails, the
        // installed file stays as it is and nothing is scheduled.
        const std::wstring next = InsertBeforeExtension(target, L".new");
        if (IsExistingFile(next)) ForceDeleteFile(next);
        if (!CopyFileFromHandle(file.Handle.Get(), next) && !CopyFileFromHandle(file.Handle.Get(), next)) {
            Trace(L"could not stage " + next);
            return false;
        }
        MoveFileLater(next, target, false);
        staged = next;
        return true;
    }
    const bool copied = CopyFileFromHandle(file.Handle.Get(), target) || CopyFileFromHandle(file.Handle.Get(), target);
    if (copied && SameContents(file.Handle.Get(), target)) {
        // Only now is the old file no longer the program's only working copy.
        DeleteFileAtRestart(old);
        return true;
    }
    // The program must not be left without its file: the old one goes back, by a move, so that it
    // is the very file that was installed.
    Trace(L"could not put " + target + L" in place; the installed file stays");
    if (IsExistingFile(target)) ForceDeleteFile(target);
    if (IsExistingFile(old)) MoveFileW(old.c_str(), target.c_str());
    return false;
}

void StopForUpdate(const TUpdateSeams& calls) {
    Application.Terminate();
    SetGlobalEvent(kAppStopEventName);
    calls.PauseAfterStop(3000);
}

TUpdateThread::TUpdateThread(TUpdateEnvironment environment, const std::wstring& updateList)
    : FEnvironment(std::move(environment)) {
    if (!ParseUpdateList(updateList, L"\r\n", FLines)) {
        FLines.clear();
        if (!updateList.empty()) Trace(L"update list refused: a line is no update line");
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
        if (!HasRoomFor(downloadFolder, kMaxUpdateFileBytes)) {
            Trace(L"no room to download, nothing installed: " + FLines[i].URL);
            return false;
        }
        auto download = TThread::StartNew<TDownload>(FLines[i].URL, files.Download);
        while (!download->DownloadFinished() && !Terminated()) {
            PauseMs(50);
            MSG msg;
            while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
        }
        if (Terminated()) download->Terminate();
        download->WaitFor();
        if (!download->Succeeded()) {
            Trace(L"download failed, nothing installed: " + FLines[i].URL);
            return false;
        }
    }
    return true;
}

void TUpdateThread::Execute() {
    FNeedsCompletion = false;
    FStagedProgram.clear();
    try {
        if (!FLines.empty() && Settings) {
            const std::wstring updateFolder = WithBackslash(Settings->UpdateFolder);
            const std::wstring installFolder = WithBackslash(Settings->InstallFolder);
            // What an earlier, interrupted update left must not mix with this one.
            (void)RemoveFolderTree(updateFolder, false);
            std::vector<TLineFiles> lines;
            bool ok = CreateFolderPath(updateFolder) && DownloadAll(lines);
            for (size_t i = 0; ok && i < lines.size(); ++i)
                ok = Unpack(FLines[i], lines[i].Download, lines[i].Folder + L"files\\", lines[i].File);
            // Checked only once everything is unpacked, and held from here until copied.
            std::vector<TCheckedFile> checked;
            for (size_t i = 0; ok && i < lines.size(); ++i) {
                const std::wstring& path = lines[i].File;
                const std::wstring& name = FLines[i].Target;
                qmo::TKernelHandle handle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
                const TSignatureResult result = handle
                    ? CheckUpdateFile(FEnvironment, handle.Get(), path, installFolder + name)
                    : TSignatureResult::NotVerified;
                if (result != TSignatureResult::Valid) {
                    Trace(L"file refused (" + std::wstring(SignatureResultText(result)) + L"), nothing installed: " +
                          name);
                    ok = false;
                    break;
                }
                checked.push_back({path, name, std::move(handle)});
            }
            const std::wstring programNext = InsertBeforeExtension(FEnvironment.ProgramFile(), L".new");
            if (ok)
                for (const TCheckedFile& file : checked) {
                    std::wstring staged;
                    if (!InstallCheckedFile(file, staged)) continue;
                    FNeedsCompletion = true;
                    if (!staged.empty() && SameTextOrdinal(staged, programNext)) FStagedProgram = staged;
                }
            checked.clear();
            for (const TLineFiles& line : lines) (void)RemoveFolderTree(line.Folder, false);
        }
        if (FNeedsCompletion) Synchronize([this] { StopForUpdate(FEnvironment.Calls); });
    } catch (...) {
        TraceCaught();
    }
    FFinished = true;
}

} // namespace qmo
