// The updater of the elevated update mode: downloads every file of the update list into the
// update folder (all or nothing), unpacks cabinets, checks every program file's signature, moves
// the files into the install folder keeping the old ones as leftovers, and finally asks the
// resident instances to stop.
//
// Created and started by the update mode on its main thread, which pumps messages until
// Finished (so the synchronised StopForUpdate can run) and then frees it.
#pragma once

#include "ui/Thread.h"

#include <atomic>
#include <string>
#include <vector>

// Set when a file was moved into place or scheduled for the next restart; cleared when an
// updater starts. Read by the update mode after the updater finished.
extern std::atomic<bool> UpdateNeedsCompletion;

class TUpdateThread : public TThread {
public:
    // `updateList`: lines ENT "=" URL separated by CR LF.
    explicit TUpdateThread(const std::wstring& updateList);

    // After the downloads each line holds the local path of its file.
    std::vector<std::wstring> List;
    [[nodiscard]] bool UpdateFinished() const noexcept { return FFinished; }

protected:
    void Execute() override;

private:
    bool DownloadAll();
    std::atomic<bool> FFinished{false};
};

// The files a downloaded file delivers: the cabinet's entries extracted into the update folder,
// or the file itself. Entries that would land outside the update folder are left out.
[[nodiscard]] std::vector<std::wstring> UnpackDownloadedFile(const std::wstring& path);
// Moves each entry into the install folder (keeping the old file as ".old", or staging a ".new"
// for the next restart when the file is locked), then deletes the downloaded file.
void InstallDownloadedFile(const std::wstring& path, const std::vector<std::wstring>& entries);
// On the main thread: ends the message loop and signals the stop event, then waits for the
// resident instances to quit.
void StopForUpdate();
