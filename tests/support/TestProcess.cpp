/*
 * Starts child processes for tests and waits for them, handing back owned process handles.
 * StartProgram quotes the executable and goes through StartProcess. RunAndWait joins StartProcess
 * with Ended and reads the exit code only when the process ended within the timeout.
 */
#include "support/TestProcess.h"

namespace testsupport {

qmo::TKernelHandle StartProcess(const std::wstring& commandLine, const std::wstring& directory) {
    std::wstring line = commandLine; // CreateProcessW may write into the command line
    STARTUPINFOW si{sizeof(si)};
    PROCESS_INFORMATION pi{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          directory.empty() ? nullptr : directory.c_str(), &si, &pi))
        return {};
    // Held only so the thread handle is closed on return; callers get just the process.
    qmo::TKernelHandle thread(pi.hThread);
    return qmo::TKernelHandle(pi.hProcess);
}

qmo::TKernelHandle StartProgram(const std::wstring& exe, const std::wstring& arguments, const std::wstring& directory) {
    return StartProcess(L"\"" + exe + L"\"" + (arguments.empty() ? L"" : L" " + arguments), directory);
}

bool Ended(HANDLE process, DWORD timeoutMs) { return ::WaitForSingleObject(process, timeoutMs) == WAIT_OBJECT_0; }

DWORD RunAndWait(const std::wstring& commandLine, DWORD timeoutMs, const std::wstring& directory) {
    const qmo::TKernelHandle process = StartProcess(commandLine, directory);
    if (!process) return ~0u;
    DWORD code = ~0u;
    // On timeout the child is left running and the result stays ~0u.
    if (Ended(process.Get(), timeoutMs)) ::GetExitCodeProcess(process.Get(), &code);
    return code;
}

} // namespace testsupport
