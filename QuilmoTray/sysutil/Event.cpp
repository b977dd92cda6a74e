#include "sysutil/Event.h"

#include "sysutil/ObjectSecurity.h"

namespace qmo {

TEvent::TEvent(const std::wstring& name, DWORD access) : FName(name) {
    const wchar_t* objectName = FName.empty() ? nullptr : FName.c_str();
    // Never an event without the intended DACL: one made with the default would shut out the
    // other users' residents and the elevated stoppers.
    TSecurityAttributesPtr attributes = SecurityAttributesFromSddl(kSharedEventSddl);
    if (!attributes) return;
    // READ_CONTROL as well, to read the owner of an event that exists already.
    ::SetLastError(ERROR_SUCCESS);
    FHandle.Reset(::CreateEventExW(attributes->Get(), objectName, CREATE_EVENT_MANUAL_RESET, access | READ_CONTROL));
    const DWORD error = ::GetLastError();
    if (FHandle) {
        // Another user's resident made it with the program's own DACL, and it must be obeyed: one
        // signal stops the residents of every logged-on user. A squatter's DACL of its own is not.
        FTrusted = error != ERROR_ALREADY_EXISTS || HasTrustedOwner(FHandle.Get(), SE_KERNEL_OBJECT) ||
            HasDaclOf(FHandle.Get(), SE_KERNEL_OBJECT, kSharedEventSddl);
        return;
    }
    // An existing event whose DACL hides its owner: usable, but not to be believed.
    if (error == ERROR_ACCESS_DENIED && objectName) FHandle.Reset(::OpenEventW(access, FALSE, objectName));
}

bool TEvent::Wait(DWORD milliseconds) {
    if (!FHandle) return false;
    DWORD rc = ::WaitForSingleObject(FHandle.Get(), milliseconds);
    return rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED;
}

bool TEvent::Signal() { return FHandle && ::SetEvent(FHandle.Get()) != FALSE; }

bool TEvent::Reset() { return FHandle && ::ResetEvent(FHandle.Get()) != FALSE; }

TGlobalEvent::TGlobalEvent(const std::wstring& name, DWORD access) : TEvent(L"Global\\" + name, access) {}

void SetNamedEvent(const std::wstring& name) {
    if (name.empty()) return;
    TEvent event(name, EVENT_MODIFY_STATE);
    event.Signal();
}

void SetGlobalEvent(const std::wstring& name) { SetNamedEvent(L"Global\\" + name); }

} // namespace qmo
