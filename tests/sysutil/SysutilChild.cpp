// The other process of the system-utility tests. Modes:
//   signal <event>                       open the event and signal it
//   mutex <mutex> <ready> <go>           acquire the mutex, signal ready, wait for go, then end
//                                        without releasing it
//   sleep <ms>                           wait that long, then end (a running program file)
//   hold <file> <ready> <release> <ms>   open the file for writing without sharing, signal ready,
//                                        keep it open until release is signalled or ms have passed
// Exit code 0 on success, 2 when a step failed, 1 on bad arguments.
#include "sysutil/Event.h"
#include "sysutil/Mutex.h"

#include <windows.h>

#include <cwchar>
#include <string>

using namespace qmo;

int wmain(int argc, wchar_t** argv) {
    if (argc < 3) return 1;
    const std::wstring mode = argv[1];
    if (mode == L"sleep") {
        ::Sleep(static_cast<DWORD>(std::wcstoul(argv[2], nullptr, 10)));
        return 0;
    }
    if (mode == L"signal") {
        TEvent event(argv[2]);
        return event.Signal() ? 0 : 2;
    }
    if (mode == L"mutex" && argc == 5) {
        TMutex mutex(argv[2]);
        if (!mutex.Acquire(0)) return 2;
        TEvent ready(argv[3]);
        TEvent go(argv[4]);
        ready.Signal();
        if (!go.Wait(30000)) return 2;
        // Ends without the destructors: the mutex is left owned, so the others see it abandoned.
        ::ExitProcess(0);
    }
    if (mode == L"hold" && argc == 6) {
        HANDLE file = ::CreateFileW(argv[2], GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return 2;
        TEvent ready(argv[3]);
        TEvent release(argv[4]);
        ready.Signal();
        (void)release.Wait(static_cast<DWORD>(std::wcstoul(argv[5], nullptr, 10)));
        ::CloseHandle(file);
        return 0;
    }
    return 1;
}
