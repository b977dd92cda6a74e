// A named mutex shared between processes of different users and integrity levels (the single
// instance of the resident program, the update lock). A mutex that does not exist yet is created
// with a DACL for the world group and the low integrity label, like the named events.
//
// One thread uses a wrapper. The destructor releases the mutex when this wrapper acquired it and
// closes the handle. A mutex whose owner ended without releasing it counts as acquired by the next
// waiter (abandoned).
#pragma once

#include "UniqueHandle.h"

#include <string>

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
