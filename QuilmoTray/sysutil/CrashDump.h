// Evidence of a crash: an exception that no code handles, on any thread, or a C++ exception that
// ends the program through std::terminate, leaves a small minidump (thread list and stacks, no
// full memory) and one trace line, and the process then ends as it would have without us. The
// resident program writes them into the user's data folder, and its next start mentions the dump
// in the trace. The one-shot modes, which run elevated, write them into their administrators-only
// log folder only through that folder's checked handle (see TAdminLogFolder), and list nothing
// for a later start: nothing elevated is written where the user could place a link.
//
// Dumps are named "crash-YYYYMMDD-hhmmss-mmm-<pid>.dmp"; at most kCrashDumpsKept stay, the oldest
// go first. Process-wide state, set once on the main thread before other threads start.
#pragma once

#include <string>

namespace qmo {

inline constexpr int kCrashDumpsKept = 5;
inline constexpr wchar_t kCrashDumpPattern[] = L"crash-*.dmp";
// Lists the dumps that no start has mentioned yet, one file name a line.
inline constexpr wchar_t kCrashPendingFile[] = L"crash-pending.txt";

enum class TCrashFolder {
    DataFolder, // the resident program's: reached by path, dumps listed in kCrashPendingFile
    AdminFolder, // the one-shot modes': an administrators-only folder, through TAdminLogFolder
};

// Puts the process's unhandled-exception filter and terminate handler in place, or, called again,
// changes only the folder; `folder` is made on a crash when missing.
void InstallCrashDumps(const std::wstring& folder, TCrashFolder kind) noexcept;

// Traces one line for each dump that an earlier run wrote and no start has mentioned, then
// forgets them (the dumps stay).
void TraceEarlierCrashes(const std::wstring& folder) noexcept;

} // namespace qmo
