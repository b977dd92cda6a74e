/*
 * Shared helpers of the deskband tests: the test program's folder, registry checks that turn a
 * failed read into a marker string, and message pumping on the calling thread, either until the
 * queue is empty or for a fixed time.
 */
#include "DeskTestSupport.h"

std::wstring TestFolder() {
    wchar_t path[MAX_PATH] = {};
    ::GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder(path);
    // Keeps everything up to and including the last backslash; with an empty path find_last_of
    // gives npos, npos + 1 wraps to 0, and the result is empty.
    folder.resize(folder.find_last_of(L'\\') + 1);
    return folder;
}

bool KeyExists(HKEY root, const std::wstring& path) {
    qmo::TRegKey key;
    return ::RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, key.Put()) == ERROR_SUCCESS;
}

std::wstring ReadString(HKEY root, const std::wstring& path, const wchar_t* name) {
    wchar_t text[1024] = {};
    // One character is held back from the size given, so the zeroed last character always ends the
    // text.
    DWORD bytes = sizeof text - sizeof(wchar_t);
    DWORD type = 0;
    if (::RegGetValueW(root, path.c_str(), name, RRF_RT_REG_SZ, &type, text, &bytes) != ERROR_SUCCESS)
        return L"<missing>";
    return text;
}

void PumpMessages() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
    }
}

void PumpFor(DWORD milliseconds) {
    // MsgWaitForMultipleObjects waits at most the remaining time and wakes on any input, so
    // messages are handled as they come and the loop still ends on time.
    const ULONGLONG end = ::GetTickCount64() + milliseconds;
    for (;;) {
        PumpMessages();
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end) break;
        ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now), QS_ALLINPUT);
    }
}
