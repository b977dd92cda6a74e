#include "sysutil/Event.h"

#include "sysutil/ObjectSecurity.h"

namespace {

// Lets processes at medium or low integrity open an event that an elevated process created,
// while they still may not write its security.
constexpr DWORD kLowIntegrityRid = SECURITY_MANDATORY_LOW_RID; // 0x1000
constexpr DWORD kNoWriteUp = SYSTEM_MANDATORY_LABEL_NO_WRITE_UP; // 1

} // namespace

TEvent::TEvent(const std::wstring& name) : FName(name) {
    const wchar_t* objectName = FName.empty() ? nullptr : FName.c_str();
    if (objectName) FHandle.Reset(::OpenEventW(EVENT_ALL_ACCESS, FALSE, objectName));
    if (FHandle) return;

    // Other users' resident programs and the elevated modes must be able to signal it too.
    TSecurityAttributesPtr attributes = CreateEveryoneSecurityAttributes(EVENT_ALL_ACCESS);
    FHandle.Reset(::CreateEventW(attributes ? attributes->Get() : nullptr, TRUE, FALSE, objectName));
    attributes.reset();
    if (FHandle && objectName) SetLowIntegrityLabel(FName, SE_KERNEL_OBJECT, kLowIntegrityRid, kNoWriteUp);
}

bool TEvent::Wait(DWORD milliseconds) {
    if (!FHandle) return false;
    DWORD rc = ::WaitForSingleObject(FHandle.Get(), milliseconds);
    return rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED;
}

bool TEvent::Signal() { return FHandle && ::SetEvent(FHandle.Get()) != FALSE; }

TGlobalEvent::TGlobalEvent(const std::wstring& name) : TEvent(L"Global\\" + name) {}

void SetNamedEvent(const std::wstring& name) {
    if (name.empty()) return;
    TEvent event(name);
    event.Signal();
}

void SetGlobalEvent(const std::wstring& name) { SetNamedEvent(L"Global\\" + name); }
