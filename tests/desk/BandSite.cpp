/*
 * Provides a minimal band site. QueryInterface returns the IOleWindow base for IUnknown and
 * IOleWindow, and the IInputObjectSite base for that interface. References are counted with
 * interlocked calls, and the object deletes itself at zero. GetWindow reports the container, and
 * every focus report is recorded and passed on to the hook.
 */
#include "BandSite.h"

STDMETHODIMP TBandSite::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // Every successful query adds a reference that the caller must release.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, __uuidof(IOleWindow))) *ppv = static_cast<IOleWindow*>(this);
    else if (IsEqualIID(riid, __uuidof(IInputObjectSite))) *ppv = static_cast<IInputObjectSite*>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) TBandSite::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&FRef)); }

STDMETHODIMP_(ULONG) TBandSite::Release() {
    const LONG count = ::InterlockedDecrement(&FRef);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

STDMETHODIMP TBandSite::GetWindow(HWND* phwnd) {
    if (!phwnd) return E_POINTER;
    *phwnd = FContainer;
    return FContainer ? S_OK : E_FAIL;
}

STDMETHODIMP TBandSite::OnFocusChangeIS(IUnknown*, BOOL hasFocus) {
    FocusChanges.push_back(hasFocus);
    if (OnFocusChange) OnFocusChange(hasFocus);
    return S_OK;
}
