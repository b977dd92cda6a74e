#include "sysutil/Mutex.h"

#include "sysutil/ObjectSecurity.h"
#include "sysutil/TextUtils.h"

namespace qmo {

namespace {

bool InGlobalNamespace(const std::wstring& name) {
    static constexpr wchar_t prefix[] = L"Global\\";
    constexpr size_t length = std::size(prefix) - 1;
    return name.size() >= length && SameTextOrdinal(name.substr(0, length), prefix);
}

} // namespace

TMutex::TMutex(const std::wstring& name) : FName(name) {
    const wchar_t* objectName = FName.empty() ? nullptr : FName.c_str();
    // Waiting and releasing need no more than SYNCHRONIZE.
    if (objectName) FHandle.Reset(::OpenMutexW(SYNCHRONIZE, FALSE, objectName));
    if (FHandle) return;

    TSecurityAttributesPtr attributes;
    if (objectName && InGlobalNamespace(FName)) {
        attributes = SecurityAttributesFromSddl(kGlobalMutexSddl);
        // Never a global lock with the default DACL, which could let its creator's user in.
        if (!attributes) return;
    }
    FHandle.Reset(::CreateMutexExW(attributes ? attributes->Get() : nullptr, objectName, 0, SYNCHRONIZE));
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

} // namespace qmo
