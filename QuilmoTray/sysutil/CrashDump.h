// Evidence of a crash: an exception that no code handles, on any thread, or a C++ exception that
// ends the program through std::terminate, leaves a small minidump (thread list and stacks, no
// full memory) and one trace line in the data folder, and the process then ends as it would have
// without us. The next resident start mentions the dump in the trace.
//
// Dumps are named "crash-YYYYMMDD-hhmmss-mmm-<pid>.dmp"; at most kCrashDumpsKept stay, the oldest
// go first. Process-wide state, set once on the main thread before other threads start.
#pragma once

#include <string>

inline constexpr int kCrashDumpsKept = 5;
inline constexpr wchar_t kCrashDumpPattern[] = L"crash-*.dmp";
// Lists the dumps that no start has mentioned yet, one file name a line.
inline constexpr wchar_t kCrashPendingFile[] = L"crash-pending.txt";

// Puts the process's unhandled-exception filter and terminate handler in place; `folder` is the
// data folder (it is created on a crash when missing).
void InstallCrashDumps(const std::wstring& folder) noexcept;

// Traces one line for each dump that an earlier run wrote and no start has mentioned, then
// forgets them (the dumps stay).
void TraceEarlierCrashes(const std::wstring& folder) noexcept;
