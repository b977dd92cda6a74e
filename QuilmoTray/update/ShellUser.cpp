/*
 * Starts a process un-elevated from an elevated one by borrowing the token of the session's
 * explorer.exe. IsProcessElevated reads the process's own integrity level, and
 * FindProcessInSession walks a process snapshot for the shell. RunAsShellUser duplicates the
 * shell's token into a primary token for CreateProcessWithTokenW, or calls CreateProcessW directly
 * when not elevated. Each failure returns false or -1.
 */
#include "update/ShellUser.h"

#include "UniqueHandle.h"
#include "sysutil/SystemInfo.h"
#include "sysutil/TextUtils.h"

#include <tlhelp32.h>

#include <vector>

namespace qmo {

namespace {

bool ReadTokenInfo(HANDLE token, TOKEN_INFORMATION_CLASS kind, std::vector<BYTE>& data) {
    DWORD size = 0;
    // The first call only asks for the size and fails with an empty buffer by design.
    GetTokenInformation(token, kind, nullptr, 0, &size);
    // A size of zero means the query failed outright.
    if (size == 0) return false;
    data.resize(size);
    return GetTokenInformation(token, kind, data.data(), size, &size) != FALSE;
}

} // namespace

bool IsProcessElevated() noexcept {
    // Integrity levels exist only from Vista on, so earlier systems never count as elevated.
    if (!IsVistaOrLater()) return false;
    HANDLE raw = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
    qmo::TKernelHandle token(raw);
    std::vector<BYTE> data;
    if (!ReadTokenInfo(token.Get(), TokenIntegrityLevel, data)) return false;
    auto* label = reinterpret_cast<TOKEN_MANDATORY_LABEL*>(data.data());
    const DWORD count = *GetSidSubAuthorityCount(label->Label.Sid);
    if (count == 0) return false;
    // The last subauthority is the integrity RID; only levels above medium, such as high and
    // system, count as elevated.
    return *GetSidSubAuthority(label->Label.Sid, count - 1) > SECURITY_MANDATORY_MEDIUM_RID;
}

long long FindProcessInSession(const std::wstring& exeName, DWORD sessionId) noexcept {
    qmo::TKernelHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snapshot) return -1;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    for (BOOL more = Process32FirstW(snapshot.Get(), &entry); more; more = Process32NextW(snapshot.Get(), &entry)) {
        DWORD session = 0;
        // A process whose session cannot be read is skipped, and the search goes on.
        if (SameTextLocale(entry.szExeFile, exeName) && ProcessIdToSessionId(entry.th32ProcessID, &session) &&
            session == sessionId)
            return entry.th32ProcessID;
    }
    return -1;
}

bool RunAsShellUser(const std::wstring& application, const std::wstring& commandLine) noexcept {
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOWNORMAL;
    PROCESS_INFORMATION process{};
    // CreateProcess may write into the command line.
    std::wstring command = commandLine;
    // An empty command line is passed as null, so the application name alone is used.
    wchar_t* commandPtr = command.empty() ? nullptr : command.data();
    BOOL started = FALSE;
    if (IsProcessElevated()) {
        HANDLE raw = nullptr;
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &raw)) return false;
        qmo::TKernelHandle ownToken(raw);
        std::vector<BYTE> data;
        if (!ReadTokenInfo(ownToken.Get(), TokenSessionId, data) || data.size() < sizeof(DWORD)) return false;
        // The size check above guarantees the DWORD session id can be read.
        const DWORD session = *reinterpret_cast<DWORD*>(data.data());
        const long long pid = FindProcessInSession(L"explorer.exe", session);
        if (pid < 0) return false;
        qmo::TKernelHandle shell(OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(pid)));
        if (!shell) return false;
        raw = nullptr;
        if (!OpenProcessToken(shell.Get(), TOKEN_DUPLICATE, &raw)) return false;
        qmo::TKernelHandle shellToken(raw);
        raw = nullptr;
        // Starting a process needs a primary token, so the shell's token is opened only for
        // duplication and copied as one.
        if (!DuplicateTokenEx(shellToken.Get(), TOKEN_ALL_ACCESS, nullptr, SecurityImpersonation, TokenPrimary, &raw))
            return false;
        qmo::TKernelHandle primary(raw);
        started = CreateProcessWithTokenW(primary.Get(), 0, application.c_str(), commandPtr, 0, nullptr, nullptr,
                                          &startup, &process);
    } else {
        started = CreateProcessW(application.c_str(), commandPtr, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                 &startup, &process);
    }
    if (!started) return false;
    // Only the start is reported; the process is not waited for, so both handles are closed at
    // once.
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return true;
}

} // namespace qmo
