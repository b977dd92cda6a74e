// The program's one trace: every failure that a boundary catches or that the program decides to
// tolerate leaves one line, so a problem in the field can be found. Lines always go to
// OutputDebugStringW (a debugger or DebugView sees them); with a trace file set (the per-user
// setting "TRACE" is "1") they are also appended to that file by a writer thread of its own, so a
// slow disk never blocks the caller. The file is capped: at 1 MiB it is renamed to its ".old"
// name (replacing the previous one) and a new one is started. The resident program's file lies
// in the user's data folder and is reached by path; an elevated mode's lies in an
// administrators-only folder and is reached only through that folder's checked handle (see
// TAdminLogFolder), never by a path a less privileged user could redirect.
//
// One line: local time, thread id, where, what. "Where" is the function the call is made in
// ("TMRUList.Load"), taken from the call site, so that a renamed function is traced under its new
// name. Any thread may trace; nothing here throws.
// Process-wide state, alive from the first trace until StopTraceFile or process end.
#pragma once

#include <windows.h>

#include <cstdint>
#include <source_location>
#include <string>

namespace qmo {

// `what` as given.
void Trace(const std::wstring& what, std::source_location site = std::source_location::current()) noexcept;
// A Win32 error code with its system message.
void TraceError(DWORD error, std::source_location site = std::source_location::current()) noexcept;
// An HRESULT with its system message.
void TraceHResult(HRESULT result, std::source_location site = std::source_location::current()) noexcept;
// Inside a catch block: the exception in flight (its what() when it is a std::exception).
void TraceCaught(std::source_location site = std::source_location::current()) noexcept;
// The same for a place named at run time (an object's kind), where the function says too little.
void TraceAt(const wchar_t* where, const std::wstring& what) noexcept;
void TraceCaughtAt(const wchar_t* where) noexcept;

// Starts appending to `path` (empty: stops); lines traced before are not written.
void SetTraceFile(const std::wstring& path) noexcept;
// Starts appending to kTraceFileName in `folder`, an administrators-only folder that is made when
// missing (TAdminLogFolder); a folder or file that is a link is not written to.
void SetAdminTraceFolder(const std::wstring& folder) noexcept;
// Whether lines also go to a trace file: work done only to be traced is skipped otherwise.
[[nodiscard]] bool TraceFileActive() noexcept;
// Writes what is queued and stops the writer; later lines go to the debugger only.
void StopTraceFile() noexcept;

// The line a trace call makes, without its end of line: "YYYY-MM-DD hh:mm:ss.mmm [tid] where: what".
[[nodiscard]] std::wstring FormatTraceLine(const SYSTEMTIME& time, DWORD thread, const wchar_t* where,
                                           const std::wstring& what);
// "Class.Method" or "Function" from a compiler's function signature: no return type, parameters,
// namespaces or lambda suffix.
[[nodiscard]] std::wstring TraceSiteName(const char* signature);
// The system's message for a Win32 error or HRESULT ("0x80070005 Access is denied.").
[[nodiscard]] std::wstring ErrorText(std::uint32_t code);

inline constexpr std::uint64_t kTraceFileLimit = 1u << 20;
inline constexpr wchar_t kTraceFileName[] = L"trace.log";
inline constexpr wchar_t kOldTraceFileName[] = L"trace.old.log";

} // namespace qmo
