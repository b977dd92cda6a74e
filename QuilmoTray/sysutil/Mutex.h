// A named mutex: the single instance of the resident program in the session namespace, the
// update lock of the elevated update modes in the global namespace.
//
// Who may use a mutex this wrapper creates follows from where its name lies. One in the session
// namespace gets the creating process's default DACL (its own user and SYSTEM). One in the global
// namespace ("Global\...") can be reached from every session by every user, so only
// Administrators and SYSTEM may open it: the update lock is taken only by the elevated update
// modes, of whichever session. (A user who makes the name first owns that object and can hold it,
// which delays updates but never lets two run at once.) Neither gets a low integrity label.
//
// One thread uses a wrapper. The destructor releases the mutex when this wrapper acquired it and
// closes the handle. A mutex whose owner ended without releasing it counts as acquired by the next
// waiter (abandoned).
#pragma once

#include "UniqueHandle.h"

#include <string>

namespace qmo {

// Administrators and SYSTEM: full access; nobody else any.
inline constexpr wchar_t kGlobalMutexSddl[] = L"D:(A;;0x1f0001;;;SY)(A;;0x1f0001;;;BA)";

class TMutex {
public:
    // Opens the mutex of that name for waiting, or creates it (not owned) when it cannot be opened.
    explicit TMutex(const std::wstring& name);
    virtual ~TMutex();

    TMutex(const TMutex&) = delete;
    TMutex& operator=(const TMutex&) = delete;

    [[nodiscard]] const std::wstring& Name() const noexcept { return FName; }
    [[nodiscard]] HANDLE Handle() const noexcept { return FHandle.Get(); }
    [[nodiscard]] bool Owned() const noexcept { return FOwned; }

    // Waits up to `milliseconds`; true (and Owned) when the mutex was acquired or abandoned to us.
    bool Acquire(DWORD milliseconds);
    void Release();

private:
    std::wstring FName;
    qmo::TKernelHandle FHandle;
    bool FOwned = false;
};

} // namespace qmo
