// Move-only owners for every kind of Windows handle the two programs use, plus a few scoped
// restorers. Header-only so the deskband can use it without linking anything of the tray program.
//
// Reset() keeps GetLastError() intact: closing a handle must not clobber the error the caller is
// about to read.
#pragma once

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <oleauto.h>
#include <wininet.h>

#include <utility>

namespace qmo {

// Owns one handle of type H and frees it through Traits. Traits supplies Invalid() (the empty
// value), IsValid() and Close(), so the same move and reset logic serves every handle kind below.
// Copies are deleted so that two objects never close the same handle.
template <typename H, typename Traits>
class TUniqueHandle {
public:
    // Starts empty with the kind's own empty value: null for most kinds, INVALID_HANDLE_VALUE for
    // the find handles.
    TUniqueHandle() noexcept : FHandle(Traits::Invalid()) {}
    // Takes ownership of h. An invalid value, such as INVALID_HANDLE_VALUE from a failed
    // CreateFileW, is accepted and simply never closed.
    explicit TUniqueHandle(H h) noexcept : FHandle(h) {}
    ~TUniqueHandle() { Reset(); }

    TUniqueHandle(const TUniqueHandle&) = delete;
    TUniqueHandle& operator=(const TUniqueHandle&) = delete;
    // The source is emptied through Release(), so only the destination closes the handle.
    TUniqueHandle(TUniqueHandle&& other) noexcept : FHandle(other.Release()) {}
    TUniqueHandle& operator=(TUniqueHandle&& other) noexcept {
        // Reset closes what this object held before it takes over the other's handle; a self-move
        // changes nothing.
        if (this != &other) Reset(other.Release());
        return *this;
    }

    [[nodiscard]] H Get() const noexcept { return FHandle; }
    // The traits decide validity, so a kernel handle holding INVALID_HANDLE_VALUE counts as empty
    // just like null.
    [[nodiscard]] bool IsValid() const noexcept { return Traits::IsValid(FHandle); }
    explicit operator bool() const noexcept { return IsValid(); }

    // For out-parameters: frees the current handle first.
    H* Put() noexcept {
        Reset();
        return &FHandle;
    }

    // Gives the handle to the caller without closing it; this object is empty afterwards and its
    // destructor does nothing.
    [[nodiscard]] H Release() noexcept {
        H h = FHandle;
        FHandle = Traits::Invalid();
        return h;
    }

    // Closes the current handle only if it is valid, then stores h. The default argument just
    // empties the object.
    void Reset(H h = Traits::Invalid()) noexcept {
        if (Traits::IsValid(FHandle)) {
            DWORD err = ::GetLastError();
            Traits::Close(FHandle);
            ::SetLastError(err);
        }
        FHandle = h;
    }

private:
    // Equal to Traits::Invalid() whenever nothing is owned.
    H FHandle;
};

struct TKernelHandleTraits {
    static HANDLE Invalid() { return nullptr; }
    // Both null and INVALID_HANDLE_VALUE count as invalid, because CreateFileW reports failure
    // with the latter while most other creators of kernel objects return null.
    static bool IsValid(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::CloseHandle(h); }
};
using TKernelHandle = TUniqueHandle<HANDLE, TKernelHandleTraits>;

struct TRegKeyTraits {
    static HKEY Invalid() { return nullptr; }
    static bool IsValid(HKEY h) { return h != nullptr; }
    static void Close(HKEY h) { ::RegCloseKey(h); }
};
using TRegKey = TUniqueHandle<HKEY, TRegKeyTraits>;

struct TFindHandleTraits {
    // FindFirstFileW returns INVALID_HANDLE_VALUE on failure, so that is the empty value here.
    // These handles are closed with FindClose, not CloseHandle.
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::FindClose(h); }
};
using TFindHandle = TUniqueHandle<HANDLE, TFindHandleTraits>;

// FindFirstChangeNotificationW also fails with INVALID_HANDLE_VALUE, and its handles must be
// closed with FindCloseChangeNotification.
struct TFindChangeHandleTraits {
    static HANDLE Invalid() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(HANDLE h) { return h && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { ::FindCloseChangeNotification(h); }
};
using TFindChangeHandle = TUniqueHandle<HANDLE, TFindChangeHandleTraits>;

// FreeLibrary drops one load count, so only handles from LoadLibrary belong here. A handle from
// GetModuleHandleW carries no count of its own to drop.
struct TModuleTraits {
    static HMODULE Invalid() { return nullptr; }
    static bool IsValid(HMODULE h) { return h != nullptr; }
    static void Close(HMODULE h) { ::FreeLibrary(h); }
};
using TModule = TUniqueHandle<HMODULE, TModuleTraits>;

// Session, connection and request handles all close with InternetCloseHandle.
struct TInternetHandleTraits {
    static HINTERNET Invalid() { return nullptr; }
    static bool IsValid(HINTERNET h) { return h != nullptr; }
    static void Close(HINTERNET h) { ::InternetCloseHandle(h); }
};
using TInternetHandle = TUniqueHandle<HINTERNET, TInternetHandleTraits>;

// One template serves every GDI object type, since DeleteObject frees pens, brushes, fonts,
// bitmaps and regions alike. An object must not be deleted while it is selected into a DC, so a
// TSelectObject using it has to end first.
template <typename G>
struct TGdiObjectTraits {
    static G Invalid() { return nullptr; }
    static bool IsValid(G h) { return h != nullptr; }
    static void Close(G h) { ::DeleteObject(h); }
};
using TGdiBitmap = TUniqueHandle<HBITMAP, TGdiObjectTraits<HBITMAP>>;
using TGdiBrush = TUniqueHandle<HBRUSH, TGdiObjectTraits<HBRUSH>>;
using TGdiPen = TUniqueHandle<HPEN, TGdiObjectTraits<HPEN>>;
using TGdiFont = TUniqueHandle<HFONT, TGdiObjectTraits<HFONT>>;
using TGdiRegion = TUniqueHandle<HRGN, TGdiObjectTraits<HRGN>>;

// Only for DCs from CreateCompatibleDC or CreateDC. A DC from GetDC is released, not deleted, and
// belongs in TWindowDC.
struct TMemoryDCTraits {
    static HDC Invalid() { return nullptr; }
    static bool IsValid(HDC h) { return h != nullptr; }
    static void Close(HDC h) { ::DeleteDC(h); }
};
using TMemoryDC = TUniqueHandle<HDC, TMemoryDCTraits>;

struct TIconTraits {
    static HICON Invalid() { return nullptr; }
    static bool IsValid(HICON h) { return h != nullptr; }
    static void Close(HICON h) { ::DestroyIcon(h); }
};
using TIcon = TUniqueHandle<HICON, TIconTraits>;

// DestroyMenu also destroys the submenus attached to the menu, so a submenu appended to an owned
// menu must not get an owner of its own.
struct TMenuTraits {
    static HMENU Invalid() { return nullptr; }
    static bool IsValid(HMENU h) { return h != nullptr; }
    static void Close(HMENU h) { ::DestroyMenu(h); }
};
using TMenu = TUniqueHandle<HMENU, TMenuTraits>;

struct TImageListTraits {
    static HIMAGELIST Invalid() { return nullptr; }
    static bool IsValid(HIMAGELIST h) { return h != nullptr; }
    static void Close(HIMAGELIST h) { ::ImageList_Destroy(h); }
};
using TImageList = TUniqueHandle<HIMAGELIST, TImageListTraits>;

// Memory the system hands out with LocalAlloc: formatted messages, argument vectors, and the ACLs
// and security descriptors the security functions build.
template <typename P>
struct TLocalMemTraits {
    static P Invalid() { return nullptr; }
    static bool IsValid(P p) { return p != nullptr; }
    static void Close(P p) { ::LocalFree(p); }
};
// The pointee type is kept so that Get() returns a typed pointer, for example LPWSTR* for an
// argument vector. LocalFree releases the whole block at once.
template <typename T>
using TLocalPtr = TUniqueHandle<T*, TLocalMemTraits<T*>>;
using TLocalMem = TLocalPtr<void>;
using TLocalAcl = TLocalPtr<ACL>;
using TLocalSecurityDescriptor = TUniqueHandle<PSECURITY_DESCRIPTOR, TLocalMemTraits<PSECURITY_DESCRIPTOR>>;

struct TBstrTraits {
    static BSTR Invalid() { return nullptr; }
    static bool IsValid(BSTR b) { return b != nullptr; }
    static void Close(BSTR b) { ::SysFreeString(b); }
};
using TBstr = TUniqueHandle<BSTR, TBstrTraits>;

// Memory the shell and COM hand out (ID lists, known-folder paths).
template <typename T>
class TCoTaskMem {
public:
    TCoTaskMem() noexcept = default;
    explicit TCoTaskMem(T* p) noexcept : FPtr(p) {}
    ~TCoTaskMem() { Reset(); }
    TCoTaskMem(const TCoTaskMem&) = delete;
    TCoTaskMem& operator=(const TCoTaskMem&) = delete;
    // The source is left null, so only one object calls CoTaskMemFree.
    TCoTaskMem(TCoTaskMem&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
    TCoTaskMem& operator=(TCoTaskMem&& o) noexcept {
        if (this != &o) {
            Reset();
            FPtr = std::exchange(o.FPtr, nullptr);
        }
        return *this;
    }
    T* Get() const noexcept { return FPtr; }
    // The old block is freed before the address is handed out, so a function such as
    // SHGetKnownFolderPath can write a fresh pointer into it.
    T** Put() noexcept {
        Reset();
        return &FPtr;
    }
    void Reset() noexcept {
        if (FPtr) ::CoTaskMemFree(FPtr);
        FPtr = nullptr;
    }
    explicit operator bool() const noexcept { return FPtr != nullptr; }

private:
    T* FPtr = nullptr;
};

// COM pointer: AddRef on copy, Release on destruction, Query<I>() for QueryInterface.
template <typename I>
class TComPtr {
public:
    TComPtr() noexcept = default;
    TComPtr(std::nullptr_t) noexcept {}
    // Takes a reference the caller already owns.
    static TComPtr Attach(I* p) noexcept {
        TComPtr r;
        r.FPtr = p;
        return r;
    }
    // Each copy adds its own reference, so each copy can release its own.
    TComPtr(const TComPtr& o) noexcept : FPtr(o.FPtr) {
        if (FPtr) FPtr->AddRef();
    }
    TComPtr(TComPtr&& o) noexcept : FPtr(std::exchange(o.FPtr, nullptr)) {}
    // Copy-and-swap. The by-value argument has already AddRef'd (or taken over) the new pointer,
    // the swap installs it, and the old pointer is released when o is destroyed. Self-assignment
    // therefore needs no special case.
    TComPtr& operator=(TComPtr o) noexcept {
        std::swap(FPtr, o.FPtr);
        return *this;
    }
    ~TComPtr() { Reset(); }

    I* Get() const noexcept { return FPtr; }
    I* operator->() const noexcept { return FPtr; }
    explicit operator bool() const noexcept { return FPtr != nullptr; }
    I** Put() noexcept {
        Reset();
        return &FPtr;
    }
    // For QueryInterface and CoCreateInstance out-parameters typed void**; it releases the held
    // reference first through Put().
    void** PutVoid() noexcept { return reinterpret_cast<void**>(Put()); }
    void Reset() noexcept {
        if (FPtr) {
            // The member is nulled before Release runs, so an object whose teardown reaches this
            // pointer again already finds it empty.
            I* p = std::exchange(FPtr, nullptr);
            p->Release();
        }
    }
    // Hands the reference over without releasing it; the caller then owes the Release.
    [[nodiscard]] I* Detach() noexcept { return std::exchange(FPtr, nullptr); }

    template <typename Q>
    TComPtr<Q> Query(REFIID iid = __uuidof(Q)) const noexcept {
        TComPtr<Q> r;
        // With nothing held, the result is simply empty. A failed QueryInterface leaves it null,
        // because COM sets the out-pointer to null on failure; the HRESULT itself is dropped.
        if (FPtr) FPtr->QueryInterface(iid, r.PutVoid());
        return r;
    }

private:
    I* FPtr = nullptr;
};

// A VARIANT owned by one scope: empty from the start, cleared (VariantClear, which frees what it
// holds) at the end. Put() clears it first, for out-parameters.
class TVariant {
public:
    // VariantInit sets the type to VT_EMPTY, so a Reset on a variant that was never filled frees
    // nothing.
    TVariant() noexcept { ::VariantInit(&FValue); }
    ~TVariant() { Reset(); }
    TVariant(const TVariant&) = delete;
    TVariant& operator=(const TVariant&) = delete;
    VARIANT* Get() noexcept { return &FValue; }
    const VARIANT* Get() const noexcept { return &FValue; }
    VARIANT* operator->() noexcept { return &FValue; }
    const VARIANT* operator->() const noexcept { return &FValue; }
    VARIANT* Put() noexcept {
        Reset();
        return &FValue;
    }
    void Reset() noexcept {
        // Clearing may release interfaces or strings whose code changes the thread's last error,
        // so the value is saved and put back.
        DWORD err = ::GetLastError();
        ::VariantClear(&FValue);
        ::SetLastError(err);
    }

private:
    VARIANT FValue;
};

// CoInitializeEx for the lifetime of the object; uninitialises only when it did initialise.
class TComInit {
public:
    explicit TComInit(DWORD model = COINIT_APARTMENTTHREADED) noexcept : FResult(::CoInitializeEx(nullptr, model)) {}
    ~TComInit() {
        // S_FALSE means the thread was already initialised in the same model; it still counts as
        // success and must be balanced. RPC_E_CHANGED_MODE is a failure and gets no
        // CoUninitialize.
        if (SUCCEEDED(FResult)) ::CoUninitialize();
    }
    TComInit(const TComInit&) = delete;
    TComInit& operator=(const TComInit&) = delete;
    [[nodiscard]] HRESULT Result() const noexcept { return FResult; }

private:
    HRESULT FResult;
};

// Selects obj into dc for the scope and puts the displaced object back on exit, returning the DC
// to its earlier state.
class TSelectObject {
public:
    TSelectObject(HDC dc, HGDIOBJ obj) noexcept : FDC(dc), FOld(::SelectObject(dc, obj)) {}
    ~TSelectObject() {
        // Only a handle that SelectObject actually returned is restored; null or HGDI_ERROR means
        // the selection failed.
        if (FOld && FOld != HGDI_ERROR) ::SelectObject(FDC, FOld);
    }
    TSelectObject(const TSelectObject&) = delete;
    TSelectObject& operator=(const TSelectObject&) = delete;

private:
    HDC FDC;
    HGDIOBJ FOld;
};

class TPaintDC {
public:
    // Only for WM_PAINT handling. BeginPaint validates the update region and fills FPaint, whose
    // rcPaint gives the part that needs drawing.
    explicit TPaintDC(HWND wnd) noexcept : FWnd(wnd) { FDC = ::BeginPaint(wnd, &FPaint); }
    // Every BeginPaint is paired with an EndPaint, which also shows the caret again if BeginPaint
    // hid it.
    ~TPaintDC() { ::EndPaint(FWnd, &FPaint); }
    TPaintDC(const TPaintDC&) = delete;
    TPaintDC& operator=(const TPaintDC&) = delete;
    HDC Get() const noexcept { return FDC; }
    const PAINTSTRUCT& Info() const noexcept { return FPaint; }

private:
    HWND FWnd;
    HDC FDC;
    PAINTSTRUCT FPaint{};
};

// GetDC/ReleaseDC pair (no window: the screen), or a DC from GetDCEx of that window.
class TWindowDC {
public:
    // With the default null window, GetDC returns a DC for the whole screen, and the destructor
    // releases it with ReleaseDC(nullptr, ...).
    explicit TWindowDC(HWND wnd = nullptr) noexcept : FWnd(wnd), FDC(::GetDC(wnd)) {}
    // Adopts a DC obtained elsewhere, such as from GetDCEx, for release against the same window.
    TWindowDC(HWND wnd, HDC dc) noexcept : FWnd(wnd), FDC(dc) {}
    ~TWindowDC() {
        // A failed GetDC leaves FDC null, so there is nothing to release.
        if (FDC) ::ReleaseDC(FWnd, FDC);
    }
    TWindowDC(const TWindowDC&) = delete;
    TWindowDC& operator=(const TWindowDC&) = delete;
    HDC Get() const noexcept { return FDC; }
    explicit operator bool() const noexcept { return FDC != nullptr; }

private:
    HWND FWnd;
    HDC FDC;
};

class TCriticalSection {
public:
    // Windows critical sections are recursive: the owning thread may enter again, but each Enter
    // needs its own Leave.
    TCriticalSection() noexcept { ::InitializeCriticalSection(&FSection); }
    ~TCriticalSection() { ::DeleteCriticalSection(&FSection); }
    TCriticalSection(const TCriticalSection&) = delete;
    TCriticalSection& operator=(const TCriticalSection&) = delete;
    void Enter() noexcept { ::EnterCriticalSection(&FSection); }
    void Leave() noexcept { ::LeaveCriticalSection(&FSection); }

private:
    CRITICAL_SECTION FSection;
};

class TLock {
public:
    // Every return or exception path leaves the section. The referenced section must outlive the
    // lock.
    explicit TLock(TCriticalSection& cs) noexcept : FSection(cs) { FSection.Enter(); }
    ~TLock() { FSection.Leave(); }
    TLock(const TLock&) = delete;
    TLock& operator=(const TLock&) = delete;

private:
    TCriticalSection& FSection;
};

// Runs the stored callable when the scope ends. Dismiss() is for the case where the undo must no
// longer run, e.g. after the step it would undo has succeeded.
template <typename F>
class TScopeExit {
public:
    explicit TScopeExit(F f) noexcept : FFunc(std::move(f)) {}
    // Destructors are implicitly noexcept, so a throwing callable terminates the program.
    ~TScopeExit() {
        if (FActive) FFunc();
    }
    TScopeExit(const TScopeExit&) = delete;
    TScopeExit& operator=(const TScopeExit&) = delete;
    void Dismiss() noexcept { FActive = false; }

private:
    F FFunc;
    bool FActive = true;
};

} // namespace qmo
