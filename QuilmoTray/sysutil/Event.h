// Named manual-reset events shared between processes: the global stop event, between the resident
// program of each logged-on user and the one-shot modes, which mostly run elevated. An event that
// does not exist yet is created with a DACL that lets everybody wait on it and read its security,
// but lets only Administrators and interactive users signal or reset it; nobody but its owner may
// change its security, and it gets no low integrity label, so a low-integrity process can wait
// but not signal.
//
// Anybody can create a name first (squat it), with a DACL and a signal of their own: an event
// that already existed is Trusted() only when its owner is this process's user, Administrators
// or SYSTEM, or its DACL is exactly kSharedEventSddl (the event another user's resident made),
// and callers do not act on one that is not.
//
// A wrapper owns one handle to the kernel object, opened with only the rights its caller asks
// for, and is used by one thread; the object itself lives while any process holds a handle.
// Failures leave Handle() empty and are not reported.
#pragma once

#include "UniqueHandle.h"

#include <string>

namespace qmo {

// World: wait and read security; Administrators and interactive users: wait and signal or reset.
inline constexpr wchar_t kSharedEventSddl[] = L"D:(A;;0x120000;;;WD)(A;;0x100002;;;BA)(A;;0x100002;;;IU)";

class TEvent {
public:
    // Opens the event of that name with `access` (SYNCHRONIZE to wait, EVENT_MODIFY_STATE to
    // signal or reset), or creates it, non-signalled, when it does not exist.
    explicit TEvent(const std::wstring& name, DWORD access = SYNCHRONIZE | EVENT_MODIFY_STATE);
    virtual ~TEvent() = default;

    TEvent(const TEvent&) = delete;
    TEvent& operator=(const TEvent&) = delete;

    [[nodiscard]] const std::wstring& Name() const noexcept { return FName; }
    [[nodiscard]] HANDLE Handle() const noexcept { return FHandle.Get(); }
    // Created here, or found with an owner that is this process's user, Administrators or SYSTEM,
    // or with exactly the shared DACL.
    [[nodiscard]] bool Trusted() const noexcept { return FTrusted; }

    // True when the event is signalled (or the wait reports abandoned) within `milliseconds`.
    [[nodiscard]] bool Wait(DWORD milliseconds);
    bool Signal();
    bool Reset();

private:
    std::wstring FName;
    qmo::TKernelHandle FHandle;
    bool FTrusted = false;
};

// The same event in the global namespace ("Global\" + name), visible from every session.
class TGlobalEvent : public TEvent {
public:
    explicit TGlobalEvent(const std::wstring& name, DWORD access = SYNCHRONIZE | EVENT_MODIFY_STATE);
};

// Opens (for signalling only) or creates the event, signals it and closes the handle again. An
// empty name does nothing.
void SetNamedEvent(const std::wstring& name);
// SetNamedEvent of "Global\" + name.
void SetGlobalEvent(const std::wstring& name);

} // namespace qmo
