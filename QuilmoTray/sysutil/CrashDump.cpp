#include "sysutil/CrashDump.h"

#include "sysutil/AdminLogFolder.h"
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
#include <memory>
#include <vector>

namespace qmo {

namespace {

using TMiniDumpWriteDump = BOOL(WINAPI*)(HANDLE, DWORD, HANDLE, MINIDUMP_TYPE, PMINIDUMP_EXCEPTION_INFORMATION,
                                         PMINIDUMP_USER_STREAM_INFORMATION, PMINIDUMP_CALLBACK_INFORMATION);

// Everything the crash path needs is prepared at installation: a crashing process may have a
// broken heap or loader state, so the path loads nothing and asks no settings.
wchar_t CrashFolder[MAX_PATH];
TCrashFolder CrashFolderKind = TCrashFolder::DataFolder;
bool Installed = false;
TMiniDumpWriteDump WriteDump = nullptr;
LPTOP_LEVEL_EXCEPTION_FILTER PreviousFilter = nullptr;
std::terminate_handler PreviousTerminate = nullptr;
volatile LONG Crashing = 0;

struct TCrash {
    EXCEPTION_POINTERS* Pointers;
    DWORD ThreadId;
};

std::wstring Folder() { return std::wstring(CrashFolder) + L"\\"; }

bool IsDumpName(const std::wstring& name) {
    return name.size() > 10 && name.compare(0, 6, L"crash-") == 0 && name.compare(name.size() - 4, 4, L".dmp") == 0;
}

// Where the evidence goes: the files of one folder, by name.
class TEvidenceFolder {
public:
    virtual ~TEvidenceFolder() = default;
    virtual std::vector<std::wstring> DumpNames() = 0;
    virtual qmo::TKernelHandle CreateNew(const std::wstring& name) = 0;
    virtual void Delete(const std::wstring& name) = 0;
    virtual void Append(const std::wstring& name, const std::string& bytes) = 0;
};

// The resident's data folder: the user's own, reached by path.
class TDataEvidenceFolder : public TEvidenceFolder {
public:
    TDataEvidenceFolder() {
        if (!IsExistingFolder(CrashFolder)) (void)CreateFolderPath(CrashFolder, false);
    }
    std::vector<std::wstring> DumpNames() override {
        std::vector<std::wstring> names;
        WIN32_FIND_DATAW data;
        const qmo::TFindHandle find(::FindFirstFileW((Folder() + kCrashDumpPattern).c_str(), &data));
        if (!find) return names;
        do {
            if (!(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.emplace_back(data.cFileName);
        } while (::FindNextFileW(find.Get(), &data));
        return names;
    }
    qmo::TKernelHandle CreateNew(const std::wstring& name) override {
        return qmo::TKernelHandle(::CreateFileW((Folder() + name).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                                CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    }
    void Delete(const std::wstring& name) override { ::DeleteFileW((Folder() + name).c_str()); }
    void Append(const std::wstring& name, const std::string& bytes) override {
        const qmo::TKernelHandle file(::CreateFileW((Folder() + name).c_str(), FILE_APPEND_DATA,
                                                    FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                                    FILE_ATTRIBUTE_NORMAL, nullptr));
        DWORD written = 0;
        if (file) ::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }
};

// The one-shot modes' administrators-only folder, through its checked handle.
class TAdminEvidenceFolder : public TEvidenceFolder {
public:
    TAdminEvidenceFolder() : FFolder(CrashFolder) {}
    std::vector<std::wstring> DumpNames() override {
        std::vector<std::wstring> names = FFolder.FileNames();
        names.erase(std::remove_if(names.begin(), names.end(), [](const std::wstring& n) { return !IsDumpName(n); }),
                    names.end());
        return names;
    }
    qmo::TKernelHandle CreateNew(const std::wstring& name) override { return FFolder.CreateNew(name); }
    void Delete(const std::wstring& name) override { (void)FFolder.Delete(name); }
    void Append(const std::wstring& name, const std::string& bytes) override {
        (void)FFolder.Append(name, bytes.data(), static_cast<DWORD>(bytes.size()));
    }

private:
    TAdminLogFolder FFolder;
};

// The oldest dumps go until `keep` are left; the names sort by their time.
void PruneDumps(TEvidenceFolder& folder, size_t keep) {
    std::vector<std::wstring> names = folder.DumpNames();
    std::sort(names.begin(), names.end());
    for (size_t i = 0; i + keep < names.size(); ++i) folder.Delete(names[i]);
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
    std::unique_ptr<TEvidenceFolder> folder;
    if (CrashFolderKind == TCrashFolder::AdminFolder) folder = std::make_unique<TAdminEvidenceFolder>();
    else folder = std::make_unique<TDataEvidenceFolder>();
    PruneDumps(*folder, kCrashDumpsKept - 1);

    bool written = false;
    if (WriteDump) {
        qmo::TKernelHandle file = folder->CreateNew(name);
        MINIDUMP_EXCEPTION_INFORMATION info{crash.ThreadId, crash.Pointers, FALSE};
        // Stacks and thread states are what a crash is read from; the full memory would be large
        // and would carry the user's data.
        written = file &&
            WriteDump(::GetCurrentProcess(), ::GetCurrentProcessId(), file.Get(),
                      static_cast<MINIDUMP_TYPE>(MiniDumpNormal | MiniDumpWithThreadInfo | MiniDumpWithUnloadedModules),
                      &info, nullptr, nullptr);
        file.Reset();
        if (!written) folder->Delete(name);
    }

    const EXCEPTION_RECORD* record = crash.Pointers ? crash.Pointers->ExceptionRecord : nullptr;
    wchar_t what[200];
    swprintf(what, 200, L"unhandled exception 0x%08lX at %p on thread %lu; %ls%ls",
             record ? static_cast<unsigned long>(record->ExceptionCode) : 0ul,
             record ? record->ExceptionAddress : nullptr, static_cast<unsigned long>(crash.ThreadId),
             written ? L"dump " : L"no dump written", written ? name : L"");
    folder->Append(kTraceFileName, WideToUtf8(FormatTraceLine(now, crash.ThreadId, L"CrashDump", what) + L"\r\n"));
    // Only the resident reads the list, at its next start; it cannot change the one-shot modes'
    // folder, and an administrator finds their dumps there.
    if (written && CrashFolderKind == TCrashFolder::DataFolder)
        folder->Append(kCrashPendingFile, WideToUtf8(std::wstring(name) + L"\r\n"));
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

void InstallCrashDumps(const std::wstring& folder, TCrashFolder kind) noexcept {
    if (folder.empty() || folder.size() >= MAX_PATH) return;
    wcsncpy(CrashFolder, folder.c_str(), MAX_PATH - 1);
    if (const size_t n = wcslen(CrashFolder); n && (CrashFolder[n - 1] == L'\\' || CrashFolder[n - 1] == L'/'))
        CrashFolder[n - 1] = 0;
    CrashFolderKind = kind;
    // Once only: the previous filter would otherwise be our own, and a crash would recurse.
    if (Installed) return;
    Installed = true;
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
                Trace(L"an earlier run ended by a crash; its dump: " + dump +
                      (IsExistingFile(dump) ? L"" : L" (since removed)"));
            }
            start = end + 1;
        }
    } catch (...) {
        TraceCaught();
    }
}

} // namespace qmo
