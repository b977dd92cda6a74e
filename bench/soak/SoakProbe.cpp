// Long-uptime soak of the running tray program: opens and closes its start menu many times, as
// the start button and a user would (half of the openings show All Programs, a quarter type a
// search), lets it idle, then starts searches and abandons each in the middle of its walk. Prints
// the program's handle count, GDI and USER object counts (where the system reports them; the
// program's windows are counted either way) and private memory after a warm-up,
// after the openings and after the searches, and marks growth beyond 20 handles or 2 MB.
//
//   soak_probe [memory-file]
// memory-file: the Linux "smaps_rollup" of the program's Wine process (as a Windows path), whose
// Private_* lines are its private memory (the lowest of ten readings over 5 s); without it the
// memory is not reported.
// Counts: QMO_SOAK_OPENINGS (default 1000), QMO_SOAK_SEARCHES (default 200), QMO_SOAK_WARMUP
// (default 40 openings), QMO_SOAK_IDLE_MS (default 5000).
#include "SharedNames.h"

#include "UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>

namespace {

int EnvCount(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value && *value ? std::atoi(value) : fallback;
}

HWND Tray() { return ::FindWindowW(kTrayFormClassName, kTrayFormCaption); }
HWND Menu() { return ::FindWindowW(kStartMenuFormClassName, kStartMenuFormCaption); }

bool WaitFor(bool (*done)(), DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    while (!done()) {
        if (::GetTickCount64() > end) return false;
        ::Sleep(1);
    }
    return true;
}

bool MenuShown() { return Menu() && ::IsWindowVisible(Menu()) && !::GetUpdateRect(Menu(), nullptr, FALSE); }
bool MenuGone() { return Menu() == nullptr; }

// The visible child of a class with the smallest height: the "All Programs" row among the trees.
HWND LowestChild(HWND parent, const wchar_t* className) {
    struct TSearch {
        const wchar_t* ClassName;
        HWND Found;
        LONG Height;
    } search{className, nullptr, 0};
    ::EnumChildWindows(
        parent,
        [](HWND wnd, LPARAM param) -> BOOL {
            auto& s = *reinterpret_cast<TSearch*>(param);
            wchar_t name[64] = {};
            RECT rect{};
            ::GetClassNameW(wnd, name, 64);
            if (lstrcmpiW(name, s.ClassName) == 0 && ::IsWindowVisible(wnd) && ::GetClientRect(wnd, &rect) &&
                (!s.Found || rect.bottom < s.Height)) {
                s.Found = wnd;
                s.Height = rect.bottom;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

void ClickAllPrograms() {
    if (HWND row = LowestChild(Menu(), L"TVirtualDrawTree")) {
        ::PostMessageW(row, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(40, 10));
        ::PostMessageW(row, WM_LBUTTONUP, 0, MAKELPARAM(40, 10));
    }
}

void TypeSearch(const wchar_t* text) {
    if (HWND box = LowestChild(Menu(), L"Edit")) {
        ::PostMessageW(box, WM_KEYDOWN, static_cast<WPARAM>(::towupper(text[0])), 1);
        for (const wchar_t* c = text; *c; ++c) ::PostMessageW(box, WM_CHAR, *c, 1);
    }
}

struct TFigures {
    DWORD Handles = 0, Gdi = 0, User = 0, Windows = 0;
    double PrivateMB = -1;
};

double PrivateMB(const std::wstring& file) {
    if (file.empty()) return -1;
    const qmo::TKernelHandle h(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                             OPEN_EXISTING, 0, nullptr));
    if (!h) return -1;
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    while (::ReadFile(h.Get(), buffer, sizeof(buffer), &read, nullptr) && read) text.append(buffer, read);
    double kB = 0;
    bool any = false;
    for (size_t at = text.find("Private_"); at != std::string::npos; at = text.find("Private_", at + 1)) {
        const size_t colon = text.find(':', at);
        if (colon == std::string::npos) break;
        kB += std::strtod(text.c_str() + colon + 1, nullptr);
        any = true;
    }
    return any ? kB / 1024.0 : -1;
}

// The handles a process holds, from the system's handle table: Wine 8 answers the process's own
// count (GetProcessHandleCount) with 0.
DWORD HandlesOf(DWORD pid) {
    struct TEntry {
        void* Object;
        ULONG_PTR UniqueProcessId;
        ULONG_PTR HandleValue;
        ULONG GrantedAccess;
        USHORT CreatorBackTraceIndex;
        USHORT ObjectTypeIndex;
        ULONG HandleAttributes;
        ULONG Reserved;
    };
    struct TTable {
        ULONG_PTR NumberOfHandles;
        ULONG_PTR Reserved;
        TEntry Handles[1];
    };
    using TQuery = LONG(WINAPI*)(ULONG, void*, ULONG, ULONG*);
    static const auto query =
        reinterpret_cast<TQuery>(::GetProcAddress(::GetModuleHandleW(L"ntdll.dll"), "NtQuerySystemInformation"));
    if (!query) return 0;
    std::string buffer(1 << 20, '\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        ULONG needed = 0;
        const LONG status =
            query(64 /* SystemExtendedHandleInformation */, buffer.data(), static_cast<ULONG>(buffer.size()), &needed);
        if (status == static_cast<LONG>(0xC0000004)) { // STATUS_INFO_LENGTH_MISMATCH
            buffer.assign(std::max<size_t>(buffer.size() * 2, needed + 65536), '\0');
            continue;
        }
        if (status < 0) return 0;
        const auto* table = reinterpret_cast<const TTable*>(buffer.data());
        DWORD count = 0;
        for (ULONG_PTR i = 0; i < table->NumberOfHandles; ++i)
            if (table->Handles[i].UniqueProcessId == pid) ++count;
        return count;
    }
    return 0;
}

// The windows a process owns, child windows included: the USER objects that Wine lets another
// process count (GetGuiResources is not implemented there).
DWORD WindowsOf(DWORD pid) {
    struct TCount {
        DWORD Pid;
        DWORD Count;
    } count{pid, 0};
    auto countChild = [](HWND wnd, LPARAM param) -> BOOL {
        auto& c = *reinterpret_cast<TCount*>(param);
        DWORD owner = 0;
        ::GetWindowThreadProcessId(wnd, &owner);
        if (owner == c.Pid) ++c.Count;
        return TRUE;
    };
    struct TWalk {
        TCount* Count;
        WNDENUMPROC Child;
    } walk{&count, countChild};
    ::EnumWindows(
        [](HWND wnd, LPARAM param) -> BOOL {
            auto& w = *reinterpret_cast<TWalk*>(param);
            DWORD owner = 0;
            ::GetWindowThreadProcessId(wnd, &owner);
            if (owner != w.Count->Pid) return TRUE;
            ++w.Count->Count;
            ::EnumChildWindows(wnd, w.Child, reinterpret_cast<LPARAM>(w.Count));
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&walk));
    return count.Count;
}

TFigures Measure(HANDLE process, DWORD pid, const std::wstring& memoryFile) {
    TFigures f;
    ::GetProcessHandleCount(process, &f.Handles);
    if (f.Handles == 0) f.Handles = HandlesOf(pid);
    f.Windows = WindowsOf(pid);
    f.Gdi = ::GetGuiResources(process, GR_GDIOBJECTS);
    f.User = ::GetGuiResources(process, GR_USEROBJECTS);
    // Wine's and the X libraries' heaps give memory back in steps of a few MB at their own pace,
    // even with the program idle: the lowest of several readings is the one that compares.
    f.PrivateMB = PrivateMB(memoryFile);
    for (int i = 0; i < 9 && f.PrivateMB >= 0; ++i) {
        ::Sleep(500);
        f.PrivateMB = std::min(f.PrivateMB, PrivateMB(memoryFile));
    }
    return f;
}

void Print(const char* when, const TFigures& f, bool gui) {
    std::printf("%-22s handles %5lu", when, static_cast<unsigned long>(f.Handles));
    if (gui)
        std::printf("  GDI %5lu  USER %5lu", static_cast<unsigned long>(f.Gdi), static_cast<unsigned long>(f.User));
    else std::printf("  GDI   n/a  USER   n/a");
    std::printf("  windows %4lu", static_cast<unsigned long>(f.Windows));
    if (f.PrivateMB >= 0) std::printf("  private %8.1f MB\n", f.PrivateMB);
    else std::printf("  private      n/a\n");
}

// One opening: 0 and 1 show All Programs, 2 types a search, 3 only opens.
bool Opening(int i, const wchar_t* search) {
    const UINT toggle = ::RegisterWindowMessageW(kShowStartMenuMessage);
    ::PostMessageW(Tray(), toggle, 0, 0);
    if (!WaitFor(&MenuShown, 15000)) return false;
    switch (i % 4) {
    case 0:
    case 1:
        ClickAllPrograms();
        ::Sleep(60);
        break;
    case 2:
        TypeSearch(search);
        ::Sleep(60);
        break;
    default:
        break;
    }
    ::PostMessageW(Tray(), toggle, 0, 0);
    return WaitFor(&MenuGone, 15000);
}

// A search that is due (700 ms after the last key) and then walking when the menu closes.
bool AbandonedSearch(const wchar_t* text, DWORD walkMs) {
    const UINT toggle = ::RegisterWindowMessageW(kShowStartMenuMessage);
    ::PostMessageW(Tray(), toggle, 0, 0);
    if (!WaitFor(&MenuShown, 15000)) return false;
    TypeSearch(text);
    ::Sleep(700 + walkMs);
    ::PostMessageW(Tray(), toggle, 0, 0);
    return WaitFor(&MenuGone, 15000);
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::wstring memoryFile = argc > 1 ? argv[1] : L"";
    const int openings = EnvCount("QMO_SOAK_OPENINGS", 1000);
    const int searches = EnvCount("QMO_SOAK_SEARCHES", 200);
    const int warmup = EnvCount("QMO_SOAK_WARMUP", 40);
    const DWORD idle = static_cast<DWORD>(EnvCount("QMO_SOAK_IDLE_MS", 5000));

    HWND tray = nullptr;
    for (int i = 0; i < 300 && !(tray = Tray()); ++i) ::Sleep(50);
    if (!tray) {
        std::fprintf(stderr, "the tray program is not running\n");
        return 1;
    }
    DWORD pid = 0;
    ::GetWindowThreadProcessId(tray, &pid);
    const qmo::TKernelHandle process(::OpenProcess(PROCESS_QUERY_INFORMATION | SYNCHRONIZE, FALSE, pid));
    if (!process) {
        std::fprintf(stderr, "cannot open the tray program's process (%lu)\n", ::GetLastError());
        return 1;
    }
    if (Menu()) {
        ::PostMessageW(tray, ::RegisterWindowMessageW(kShowStartMenuMessage), 0, 0);
        WaitFor(&MenuGone, 15000);
    }

    // Different texts, so the searches do not all hit one cached answer.
    const wchar_t* const texts[] = {L"qmohit", L"component-1", L"qmohit tool", L"notepad"};
    for (int i = 0; i < warmup; ++i)
        if (!Opening(i, texts[i % 4])) return std::fprintf(stderr, "warm-up opening %d failed\n", i + 1), 2;
    // The first searches set up what every later one shares (COM, the search's classes).
    for (int i = 0; i < 2 && searches > 0; ++i)
        if (!AbandonedSearch(texts[i], 300)) return std::fprintf(stderr, "warm-up search %d failed\n", i + 1), 2;
    ::Sleep(idle);
    const TFigures warm = Measure(process.Get(), pid, memoryFile);

    const ULONGLONG started = ::GetTickCount64();
    for (int i = 0; i < openings; ++i)
        if (!Opening(i, texts[(i / 4) % 4])) return std::fprintf(stderr, "opening %d failed\n", i + 1), 2;
    const double openSeconds = static_cast<double>(::GetTickCount64() - started) / 1000.0;
    ::Sleep(idle);
    const TFigures opened = Measure(process.Get(), pid, memoryFile);

    for (int i = 0; i < searches; ++i)
        if (!AbandonedSearch(texts[i % 4], 300)) return std::fprintf(stderr, "search %d failed\n", i + 1), 2;
    ::Sleep(idle);
    const TFigures searched = Measure(process.Get(), pid, memoryFile);
    if (::WaitForSingleObject(process.Get(), 0) == WAIT_OBJECT_0) {
        std::fprintf(stderr, "the tray program ended during the soak\n");
        return 3;
    }

    const bool gui = warm.Gdi || warm.User || searched.Gdi || searched.User;
    std::printf(
        "%d openings (half with All Programs, a quarter with a search typed) in %.0f s, "
        "then %d searches abandoned mid-walk; idle %lu ms before each reading\n",
        openings, openSeconds, searches, static_cast<unsigned long>(idle));
    Print("after warm-up", warm, gui);
    Print("after the openings", opened, gui);
    Print("after the searches", searched, gui);
    const long handleGrowth = static_cast<long>(searched.Handles) - static_cast<long>(warm.Handles);
    const double memoryGrowth =
        warm.PrivateMB >= 0 && searched.PrivateMB >= 0 ? searched.PrivateMB - warm.PrivateMB : 0;
    const long gdiGrowth = static_cast<long>(searched.Gdi) - static_cast<long>(warm.Gdi);
    const long userGrowth = static_cast<long>(searched.User) - static_cast<long>(warm.User);
    const long windowGrowth = static_cast<long>(searched.Windows) - static_cast<long>(warm.Windows);
    const bool fault =
        handleGrowth > 20 || gdiGrowth > 20 || userGrowth > 20 || windowGrowth > 20 || memoryGrowth > 2.0;
    std::printf("growth: %+ld handles, %+ld GDI, %+ld USER, %+ld windows, %+.1f MB private%s\n", handleGrowth,
                gdiGrowth, userGrowth, windowGrowth, memoryGrowth,
                fault ? "  <-- FAULT: more than 20 handles or 2 MB" : "");
    return 0;
}
