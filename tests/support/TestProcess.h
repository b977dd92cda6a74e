// Starting another program from a test and waiting for its end. The process handle is owned, so
// a failed assertion between the start and the wait leaks nothing.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>

#include <string>

namespace testsupport {

// Starts a command line with `directory` as working folder (empty: ours); empty on failure.
[[nodiscard]] qmo::TKernelHandle StartProcess(const std::wstring& commandLine, const std::wstring& directory = {});
// Starts "<exe>" <arguments> the same way.
[[nodiscard]] qmo::TKernelHandle StartProgram(const std::wstring& exe, const std::wstring& arguments,
                                              const std::wstring& directory = {});

[[nodiscard]] bool Ended(HANDLE process, DWORD timeoutMs);

// Starts a command line and waits up to `timeoutMs`; its exit code, or ~0u when it did not start
// or did not end in time.
[[nodiscard]] DWORD RunAndWait(const std::wstring& commandLine, DWORD timeoutMs = INFINITE,
                               const std::wstring& directory = {});

} // namespace testsupport
