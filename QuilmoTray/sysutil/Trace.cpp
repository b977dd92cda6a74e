/*
 * Sends trace lines to the debugger and, once a trace file or admin folder is set, to a background
 * thread that appends them as UTF-8. Each entry point builds a site name from the caller's
 * signature, formats one stamped line, writes it with OutputDebugStringW and posts it to the
 * single process-wide TTraceWriter. The writer's mutex guards its queue, path and stop flag. The
 * thread takes the whole queue under the lock and writes outside it, rotating the file before a
 * write would pass kTraceFileLimit. Every public function swallows exceptions.
 */
#include "sysutil/Trace.h"

#include "sysutil/AdminLogFolder.h"
#include "sysutil/FileOperations.h"
#include "sysutil/TextUtils.h"

#include "UniqueHandle.h"

#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

namespace qmo {

namespace {

// The file writer: a queue of lines and the thread that appends them.
class TTraceWriter {
public:
    ~TTraceWriter() { Stop(); }

    // `path` is the file, or with `adminFolder` the folder that holds kTraceFileName.
    void Start(const std::wstring& path, bool adminFolder) {
        // Stop joins any running thread first, so a second Start switches files without two
        // threads writing at once.
        Stop();
        std::lock_guard lock(FLock);
        FPath = path;
        FAdminFolder = adminFolder;
        FStopping = false;
        FThread = std::thread([this] { Run(); });
    }

    void Stop() {
        {
            std::lock_guard lock(FLock);
            if (!FThread.joinable()) return;
            FStopping = true;
        }
        FWake.notify_all();
        // The lock is released before the join because Run needs it to take its last batch. Lines
        // queued before the stop are still written, since Run returns only after writing the batch
        // it took with the stop flag set.
        FThread.join();
        std::lock_guard lock(FLock);
        FQueue.clear();
        FPath.clear();
    }

    bool Active() {
        std::lock_guard lock(FLock);
        return FThread.joinable() && !FStopping;
    }

    void Post(std::wstring line) {
        {
            std::lock_guard lock(FLock);
            if (!FThread.joinable() || FStopping) return;
            // A writer that cannot keep up drops lines rather than memory.
            if (FQueue.size() >= 4096) return;
            FQueue.push_back(std::move(line));
        }
        FWake.notify_one();
    }

private:
    void Run() {
        for (;;) {
            std::deque<std::wstring> lines;
            std::wstring path;
            bool adminFolder;
            bool stopping;
            {
                std::unique_lock lock(FLock);
                FWake.wait(lock, [this] { return FStopping || !FQueue.empty(); });
                // The swap takes the whole backlog in one step, and the path and mode are copied,
                // so the file work below runs without the lock and Post never waits on the disk.
                lines.swap(FQueue);
                path = FPath;
                adminFolder = FAdminFolder;
                stopping = FStopping;
            }
            // A batch taken after a busy spell can itself be larger than the cap: it is written in
            // parts that each fit, whole lines each, so the rotation before each part keeps the
            // file within the cap.
            std::string bytes;
            auto flush = [&] {
                if (bytes.empty()) return;
                if (adminFolder) AppendInAdminFolder(path, bytes);
                else Append(path, bytes);
                bytes.clear();
            };
            for (const std::wstring& line : lines) {
                std::string next = WideToUtf8(line + L"\r\n");
                // Example: if the limit were 25, with 10 bytes gathered and a next line of 20
                // bytes, the 10 bytes go out first and the line starts a new part. A single line
                // longer than the limit still goes out as a part of its own.
                if (bytes.size() + next.size() > kTraceFileLimit) flush();
                bytes += next;
            }
            flush();
            if (stopping) return;
        }
    }

    static void AppendInAdminFolder(const std::wstring& path, const std::string& bytes) {
        TAdminLogFolder folder(path);
        if (!folder.IsOpen()) return;
        const int64_t size = folder.FileSize(kTraceFileName);
        if (size >= 0 && static_cast<std::uint64_t>(size) + bytes.size() > kTraceFileLimit)
            (void)folder.Rename(kTraceFileName, kOldTraceFileName);
        (void)folder.Append(kTraceFileName, bytes.data(), static_cast<DWORD>(bytes.size()));
    }

    static void Append(const std::wstring& path, const std::string& bytes) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        // A file that does not exist yet fails this query and skips rotation; OPEN_ALWAYS below
        // then creates it.
        if (GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) {
            const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            if (size + bytes.size() > kTraceFileLimit) {
                const size_t dot = path.find_last_of(L'.');
                const size_t slash = path.find_last_of(L"\\/");
                // The ".old" marker goes before the extension only when the last dot comes after
                // the last slash. For example, trace.log becomes trace.old.log, while C:\a.b\trace
                // becomes C:\a.b\trace.old.
                const std::wstring old = dot != std::wstring::npos && (slash == std::wstring::npos || dot > slash)
                    ? path.substr(0, dot) + L".old" + path.substr(dot)
                    : path + L".old";
                // MOVEFILE_REPLACE_EXISTING overwrites the previous rotated file, so this path
                // keeps one current file and one rotated file.
                MoveFileExW(path.c_str(), old.c_str(), MOVEFILE_REPLACE_EXISTING);
            }
        }
        auto open = [&path] {
            return qmo::TKernelHandle(CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                                  nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        };
        qmo::TKernelHandle file = open();
        // Only a missing folder is worth creating the path and trying once more; any other error
        // gives up on this part.
        if (!file && GetLastError() == ERROR_PATH_NOT_FOUND) {
            const size_t slash = path.find_last_of(L"\\/");
            if (slash != std::wstring::npos) CreateFolderPath(path.substr(0, slash));
            file = open();
        }
        if (!file) return;
        DWORD written = 0;
        // With FILE_APPEND_DATA and no GENERIC_WRITE, each write lands at the current end of the
        // file, even when another handle appends too.
        WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    }

    std::mutex FLock;
    std::condition_variable FWake;
    std::deque<std::wstring> FQueue;
    std::wstring FPath;
    bool FAdminFolder = false;
    bool FStopping = false;
    std::thread FThread;
};

TTraceWriter& Writer() {
    // A function-local static that is built on first use; its destructor at exit stops and joins
    // the thread.
    static TTraceWriter writer;
    return writer;
}

} // namespace

std::wstring FormatTraceLine(const SYSTEMTIME& time, DWORD thread, const wchar_t* where, const std::wstring& what) {
    wchar_t stamp[64];
    // The fields are zero-padded, and even the largest WORD and DWORD values fit in 64 characters,
    // so the stamp is never cut short.
    swprintf(stamp, 64, L"%04u-%02u-%02u %02u:%02u:%02u.%03u [%lu] ", time.wYear, time.wMonth, time.wDay, time.wHour,
             time.wMinute, time.wSecond, time.wMilliseconds, static_cast<unsigned long>(thread));
    std::wstring line = stamp;
    line += where ? where : L"?";
    line += L": ";
    // One event, one line.
    for (wchar_t c : what) line += (c == L'\r' || c == L'\n') ? L' ' : c;
    return line;
}

std::wstring ErrorText(std::uint32_t code) {
    wchar_t number[16];
    // Codes above 0xFFFF print in hex and smaller ones in decimal: 65536 prints as 0x00010000, and
    // 5 prints as 5.
    swprintf(number, 16, code > 0xFFFF ? L"0x%08lX" : L"%lu", static_cast<unsigned long>(code));
    std::wstring text = number;
    qmo::TLocalPtr<wchar_t> message;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<LPWSTR>(message.Put()), 0, nullptr);
    if (length && message) {
        std::wstring body(message.Get(), length);
        while (!body.empty() && (body.back() == L'\n' || body.back() == L'\r' || body.back() == L' ')) body.pop_back();
        text += L" " + body;
    }
    return text;
}

std::wstring TraceSiteName(const char* signature) {
    std::string text = signature ? signature : "";
    // "void TMRUList::Load(const std::wstring&)::<lambda()>": up to the parameters of the
    // outermost function, after its return type.
    int depth = 0;
    size_t end = text.size();
    // Angle brackets are counted so that a '(' inside template arguments, such as the one in
    // <lambda()>, does not end the name; the first top-level '(' follows Load.
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '<') ++depth;
        else if (c == '>' && depth > 0) --depth;
        else if (c == '(' && depth == 0) {
            end = i;
            break;
        }
    }
    text.resize(end);
    depth = 0;
    size_t start = 0;
    // The last top-level blank marks the end of the return type, so "void TMRUList::Load" becomes
    // "TMRUList::Load".
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '<') ++depth;
        else if (text[i] == '>' && depth > 0) --depth;
        else if (text[i] == ' ' && depth == 0) start = i + 1;
    }
    text.erase(0, start);
    for (const char* prefix : {"qmo::", "{anonymous}::"})
        for (size_t at; (at = text.find(prefix)) != std::string::npos;) text.erase(at, strlen(prefix));
    std::string site;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == ':' && i + 1 < text.size() && text[i + 1] == ':') {
            site += '.';
            ++i;
        } else {
            site += text[i];
        }
    }
    // Latin-1 keeps every byte of the signature, and an empty result is shown as '?'.
    return site.empty() ? L"?" : Latin1ToWide(site);
}

void TraceAt(const wchar_t* where, const std::wstring& what) noexcept {
    try {
        SYSTEMTIME now;
        GetLocalTime(&now);
        const std::wstring line = FormatTraceLine(now, GetCurrentThreadId(), where, what);
        OutputDebugStringW((line + L"\n").c_str());
        Writer().Post(line);
    } catch (...) {
        // Out of memory while tracing: there is nowhere left to say so.
    }
}

void Trace(const std::wstring& what, std::source_location site) noexcept {
    try {
        TraceAt(TraceSiteName(site.function_name()).c_str(), what);
    } catch (...) {
    }
}

void TraceError(DWORD error, std::source_location site) noexcept {
    try {
        Trace(ErrorText(error), site);
    } catch (...) {
    }
}

void TraceHResult(HRESULT result, std::source_location site) noexcept {
    try {
        Trace(ErrorText(static_cast<std::uint32_t>(result)), site);
    } catch (...) {
    }
}

void TraceCaughtAt(const wchar_t* where) noexcept {
    try {
        const std::exception_ptr current = std::current_exception();
        if (!current) return TraceAt(where, L"exception");
        try {
            // Rethrowing is the only way to learn the type of the exception held by an
            // exception_ptr.
            std::rethrow_exception(current);
        } catch (const std::exception& e) {
            TraceAt(where, L"exception: " + Latin1ToWide(e.what() ? e.what() : ""));
        } catch (...) {
            TraceAt(where, L"exception of an unknown type");
        }
    } catch (...) {
    }
}

void TraceCaught(std::source_location site) noexcept {
    try {
        TraceCaughtAt(TraceSiteName(site.function_name()).c_str());
    } catch (...) {
    }
}

void SetTraceFile(const std::wstring& path) noexcept {
    try {
        if (path.empty()) Writer().Stop();
        else Writer().Start(path, false);
    } catch (...) {
    }
}

void SetAdminTraceFolder(const std::wstring& folder) noexcept {
    try {
        if (folder.empty()) Writer().Stop();
        else Writer().Start(folder, true);
    } catch (...) {
    }
}

bool TraceFileActive() noexcept {
    try {
        return Writer().Active();
    } catch (...) {
        return false;
    }
}

void StopTraceFile() noexcept {
    try {
        Writer().Stop();
    } catch (...) {
    }
}

} // namespace qmo
