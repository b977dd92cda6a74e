#include "sysutil/Mutex.h"

#include "sysutil/ObjectSecurity.h"

TMutex::TMutex(const std::wstring& name) : FName(name) {
    const wchar_t* objectName = FName.empty() ? nullptr : FName.c_str();
    // Waiting and releasing need no more than SYNCHRONIZE; asking for more would fail for a
    // mutex that a process at another integrity level created.
    if (objectName) FHandle.Reset(::OpenMutexW(SYNCHRONIZE, FALSE, objectName));
    if (FHandle) return;

    TSecurityAttributesPtr attributes = CreateEveryoneSecurityAttributes(MUTEX_ALL_ACCESS);
    FHandle.Reset(::CreateMutexW(attributes ? attributes->Get() : nullptr, FALSE, objectName));
    attributes.reset();
    if (FHandle && objectName)
        SetLowIntegrityLabel(FName, SE_KERNEL_OBJECT, SECURITY_MANDATORY_LOW_RID, SYSTEM_MANDATORY_LABEL_NO_WRITE_UP);
}

TMutex::~TMutex() {
    if (FOwned) Release();
}

bool TMutex::Acquire(DWORD milliseconds) {
    FOwned = false;
    if (FHandle) {
        DWORD rc = ::WaitForSingleObject(FHandle.Get(), milliseconds);
        FOwned = rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED;
    }
    return FOwned;
}

void TMutex::Release() {
    // Cleared so that the destructor does not release a second time.
    if (FHandle && ::ReleaseMutex(FHandle.Get())) FOwned = false;
}
