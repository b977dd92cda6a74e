/*
 * Creates start button bands for COM. Each factory holds one server lock from construction to
 * destruction, so DllCanUnloadNow answers S_FALSE while any factory lives. Reference counts change
 * only through interlocked operations. A factory starts with one reference, which its creator
 * gives back after QueryInterface.
 */
#include "ClassFactory.h"

#include "DeskBand.h"
#include "DeskBandServer.h"

#include <new>

CClassFactory::CClassFactory() noexcept { ::InterlockedIncrement(&g_cServerLocks); }

CClassFactory::~CClassFactory() { ::InterlockedDecrement(&g_cServerLocks); }

STDMETHODIMP CClassFactory::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
        *ppv = static_cast<IClassFactory*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP_(ULONG) CClassFactory::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&m_cRef)); }

STDMETHODIMP_(ULONG) CClassFactory::Release() {
    const LONG count = ::InterlockedDecrement(&m_cRef);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

STDMETHODIMP CClassFactory::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (outer) {
        if (ppv) *ppv = nullptr;
        return CLASS_E_NOAGGREGATION;
    }
    CDeskBand* band = new (std::nothrow) CDeskBand();
    if (!band) {
        if (ppv) *ppv = nullptr;
        return E_OUTOFMEMORY;
    }
    // The band starts with one reference. QueryInterface adds the caller's and Release drops the
    // creator's, so after a failed query the band deletes itself and nothing is left behind.
    const HRESULT hr = band->QueryInterface(riid, ppv);
    band->Release();
    return hr;
}

STDMETHODIMP CClassFactory::LockServer(BOOL lock) {
    if (lock) ::InterlockedIncrement(&g_cServerLocks);
    else ::InterlockedDecrement(&g_cServerLocks);
    return S_OK;
}
