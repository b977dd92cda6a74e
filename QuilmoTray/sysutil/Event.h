// Named manual-reset events shared between processes that run as different users and at
// different integrity levels: the resident program, the elevated one-shot modes and the resident
// programs of other logged-on users. An event that does not exist yet is created with a DACL that
// lets the world group use it and with the low integrity label, so that every one of those
// processes can open and signal it.
//
// A wrapper owns one handle to the kernel object and is used by one thread; the object itself
// lives while any process holds a handle. Nothing here resets an event: once signalled it stays
// signalled until the last handle is closed. Failures leave Handle() empty and are not reported.
#pragma once

#include "UniqueHandle.h"

#include <string>

class TEvent {
public:
    // Opens the event of that name, or creates it (non-signalled) when it cannot be opened.
    explicit TEvent(const std::wstring& name);
    virtual ~TEvent() = default;

    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    [[nodiscard]] const std::wstring& Name() const noexcept { return FName; }
    [[nodiscard]] HANDLE Handle() const noexcept { return FHandle.Get(); }

    // True when the event is signalled (or the wait reports abandoned) within `milliseconds`.
    [[nodiscard]] bool Wait(DWORD milliseconds);
    bool Signal();

private:
    std::wstring FName;
    qmo::TKernelHandle FHandle;
};

// The same event in the global namespace ("Global\" + name), visible from every session.
class TGlobalEvent : public TEvent {
public:
    explicit TGlobalEvent(const std::wstring& name);
};

// Opens or creates the event, signals it and closes the handle again. An empty name does nothing.
void SetNamedEvent(const std::wstring& name);
// SetNamedEvent of "Global\" + name.
void SetGlobalEvent(const std::wstring& name);
