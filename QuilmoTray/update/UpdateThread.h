// The updater of the elevated update mode: downloads every file of the update list, each line
// into a folder of its own below the update folder (all or nothing), unpacks cabinets, checks
// every file that would be installed, moves the files into the install folder keeping the old
// ones as leftovers, and finally asks the resident instances to stop.
//
// The list comes from a command line that any local process can write, and the files from a
// server that may be hostile, so nothing is installed unless all of it holds: every line a known
// entry (at most once) with a plain download URL, every download within its size cap and
// complete, every cabinet holding exactly the one program file of its entry within the size cap
// (read before anything is extracted), room on the disk, and every file signed by the running
// program's publisher, naming this product and its program file, with a newer version. Each entry
// installs exactly one file under the entry's own name. The files are held open without write or
// delete sharing from their check until they are copied, and the updater creates, deletes and
// moves files only inside the update and install folders, by names it derived itself. A refused
// update leaves nothing downloaded behind.
//
// Created and started by the update mode on its main thread, which pumps messages until
// Finished (so the synchronised StopForUpdate can run), reads the results and then frees it. The
// thread keeps its own copy of the update environment.
#pragma once

#include "UniqueHandle.h"
#include "reports/UpdateLine.h"
#include "ui/Thread.h"
#include "update/UpdateEnvironment.h"

#include <atomic>
#include <string>
#include <vector>

namespace qmo {

// A file that passed the checks, still held open by `Handle` so it cannot change before it is
// copied.
struct TCheckedFile {
    std::wstring Path; // below the update folder
    std::wstring Name; // the program file name it is installed under
    qmo::TKernelHandle Handle;
};

class TUpdateThread : public TThread {
public:
    // `updateList`: lines ENT "=" URL separated by CR LF. A list with any other line is refused
    // whole: the thread then does nothing.
    TUpdateThread(TUpdateEnvironment environment, const std::wstring& updateList);

    [[nodiscard]] bool UpdateFinished() const noexcept { return FFinished; }
    // Whether a file was moved into place or scheduled for the next restart, so the update needs
    // the complete-update mode. Read once the thread has finished.
    [[nodiscard]] bool NeedsCompletion() const noexcept { return FNeedsCompletion; }
    // The program file's ".new" file (the environment's program) when this run staged it for the
    // next restart (the program file was held); empty otherwise. Read once the thread has finished.
    [[nodiscard]] const std::wstring& StagedProgram() const noexcept { return FStagedProgram; }

protected:
    void Execute() override;

private:
    struct TLineFiles;
    bool DownloadAll(std::vector<TLineFiles>& lines);
    const TUpdateEnvironment FEnvironment;
    std::vector<TUpdateLine> FLines;
    std::wstring FStagedProgram;
    bool FNeedsCompletion = false;
    std::atomic<bool> FFinished{false};
};

// Copies the checked file into the install folder under its name, keeping the file it replaces as
// ".old" (moved back when the copy fails, deleted at the next restart only once the new file is
// verified in place), or staging a ".new" for the next restart when the installed file is
// locked. True when the file was put in place or staged; `staged` then names the ".new" file, or
// is empty.
bool InstallCheckedFile(const TCheckedFile& file, std::wstring& staged);
// On the main thread: ends the message loop and signals the stop event, then waits for the
// resident instances to quit (the pause is one of `calls`).
void StopForUpdate(const TUpdateSeams& calls);

} // namespace qmo
