#include "sysutil/CrashDump.h"

#include "sysutil/FileOperations.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"

#include "UniqueHandle.h"

#include <windows.h>
#include <dbghelp.h>

#include <algorithm>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <vector>

namespace {

using TMiniDumpWriteDump = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                         PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// Everything the crash path needs is prepared at installation: a crashing process may have a
// broken heap or loader state, so the path loads nothing and asks no settings.
wchar_t CrashFolder[MAX_PATH];
TMiniDumpWriteDump WriteDump = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER PreviousFilter = nullptr;
std::terminate_handler PreviousTerminate = nullptr;
volatile LONG Crashing = 0;

struct TCrash {
    EXCEPTION_POINTERS* Pointers;
    DWORD ThreadId;
};

std::wstring Folder() { return std::wstring(CrashFolder) + L"\\"; }

void AppendUtf8(const std::wstring& path, const std::wstring& text) {
    const qmo::TKernelHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return;
    const std::string bytes = WideToUtf8(text);
    DWORD written = 0;
    ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

// The oldest dumps go until `keep` are left; the names sort by their time.
void PruneDumps(size_t keep) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW data;
    const qmo::TFindHandle find(::FindFirstFileW((Folder() + kCrashDumpPattern).c_str(), &data));
    if (!find) return;
    do {
        if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(data.cFileName);
    } while (::FindNextFileW(find.Get(), &data));
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i + keep < names.size(); ++i) ::DeleteFileW((Folder() + names[i]).c_str());
}

// Runs on a thread of its own, so a crash by stack overflow still has a stack to write with and
// the dump shows the crashed thread as it stood.
DWORD WINAPI WriteEvidence(void* param) {
    const TCrash& crash = *static_cast<TCrash*>(param);
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    wchar_t name[80];
    swprintf(name, 80, L"crash-%04u%02u%02u-%02u%02u%02u-%03u-%lu.dmp", now.wYear, now.wMonth, now.wDay, now.wHour,
             now.wMinute, now.wSecond, now.wMilliseconds, static_cast<unsigned long>(::GetCurrentProcessId()));
    if (!IsExistingFolder(CrashFolder)) (void)CreateFolderPath(CrashFolder, false);
    PruneDumps(kCrashDumpsKept - 1);

    bool written = false;
    if (WriteDump) {
        const qmo::TKernelHandle file(::CreateFileW((Folder() + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                    CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        MINIDUMP_EXCEPTION_INFORMATION info{crash.ThreadId, crash.Pointers, FALSE};
        // Stacks and thread states are what a crash is read from; the full memory would be large
        // and would carry the user's data.
        written = file &&
            WriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.Get(),
                      static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo | MiniDumpWithUnloadedModules),
                      &info, nullptr, nullptr);
        if (!written) ::DeleteFileW((Folder() + name).c_str());
    }

    const EXCEPTION_RECORD* record = crash.Pointers ? crash.Pointers->ExceptionRecord : nullptr;
    wchar_t what[200];
    swprintf(what, 200, L"unhandled exception 0x%08lX at %p on thread %lu; %ls%ls",
             record ? static_cast<unsigned long>(record->ExceptionCode) : 0ul,
             record ? record->ExceptionAddress : nullptr, static_cast<unsigned long>(crash.ThreadId),
             written ? L"dump " : L"no dump written", written ? name : L"");
    AppendUtf8(Folder() + L"trace.log", FormatTraceLine(now, crash.ThreadId, L"CrashDump", what) + L"\r\n");
    if (written) AppendUtf8(Folder() + kCrashPendingFile, std::wstring(name) + L"\r\n");
    return 0;
}

void RecordCrash(EXCEPTION_POINTERS* pointers) {
    // The first crash is the one to keep.
    if (::InterlockedExchange(&Crashing, 1) != 0) return;
    TCrash crash{pointers, ::GetCurrentThreadId()};
    const qmo::TKernelHandle writer(::CreateThread(nullptr, 0, &WriteEvidence, &crash, 0, nullptr));
    // A writer that hangs (a lock held by the crashed thread) must not keep the process alive.
    // Under Wine 8 the dump alone takes about 25 s: its dump writer looks for the Wine loader's
    // symbols in every module first.
    if (writer) ::WaitForSingleObject(writer.Get(), 60000);
    else WriteEvidence(&crash);
}

LONG WINAPI CrashFilter(EXCEPTION_POINTERS* pointers) {
    RecordCrash(pointers);
    return PreviousFilter ? PreviousFilter(pointers) : EXCEPTION_CONTINUE_SEARCH;
}

[[noreturn]] void CrashTerminate() {
    // No exception record exists for a C++ exception that nobody caught: the dump shows the
    // thread where it ended, under a code of our own.
    CONTEXT context{};
    ::RtlCaptureContext(&context);
    EXCEPTION_RECORD record{};
    record.ExceptionCode = 0xE0000CE5; // "terminate" as a customer-defined, error-severity code
    record.ExceptionFlags = EXCEPTION_NONCONTINUABLE;
    record.ExceptionAddress = reinterpret_cast<void*>(context.Rip);
    EXCEPTION_POINTERS pointers{&record, &context};
    RecordCrash(&pointers);
    if (PreviousTerminate) PreviousTerminate();
    std::abort();
}

} // namespace

void InstallCrashDumps(const std::wstring& folder) noexcept {
    if (folder.empty() || folder.size() >= MAX_PATH) return;
    wcsncpy(CrashFolder, folder.c_str(), MAX_PATH - 1);
    if (const size_t n = wcslen(CrashFolder); n && (CrashFolder[n - 1] == L'\\' || CrashFolder[n - 1] == L'/'))
        CrashFolder[n - 1] = 0;
    if (HMODULE dbghelp = ::LoadLibraryExW(L"dbghelp.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32))
        WriteDump = reinterpret_cast<TMiniDumpWriteDump>(::GetProcAddress(dbghelp, "MiniDumpWriteDump"));
    PreviousFilter = ::SetUnhandledExceptionFilter(&CrashFilter);
    PreviousTerminate = std::set_terminate(&CrashTerminate);
}

void TraceEarlierCrashes(const std::wstring& folder) noexcept {
    try {
        std::wstring base = folder;
        if (!base.empty() && base.back() != L'\\') base += L'\\';
        const std::wstring pending = base + kCrashPendingFile;
        qmo::TKernelHandle file(
            ::CreateFileW(pending.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!file) return;
        std::string bytes(64 * 1024, '\0');
        DWORD read = 0;
        if (!::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr)) read = 0;
        bytes.resize(read);
        const std::wstring text = Utf8ToWide(bytes);
        file.Reset();
        // Forgotten first: a start that fails while tracing does not mention the dumps twice.
        ::DeleteFileW(pending.c_str());
        size_t start = 0;
        while (start < text.size()) {
            size_t end = text.find(L'\n', start);
            if (end == std::wstring::npos) end = text.size();
            std::wstring name = text.substr(start, end - start);
            if (!name.empty() && name.back() == L'\r') name.pop_back();
            if (!name.empty()) {
                const std::wstring dump = base + name;
                Trace(L"CrashDump",
                      L"an earlier run ended by a crash; its dump: " + dump +
                          (IsExistingFile(dump) ? L"" : L" (since removed)"));
            }
            start = end + 1;
        }
    } catch (...) {
        TraceCaught(L"TraceEarlierCrashes");
    }
}
