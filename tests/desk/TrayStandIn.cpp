#include "TrayStandIn.h"

namespace {

// 39 characters fit the 38 of a braced GUID string plus its terminator.
std::wstring GuidText(REFGUID guid) {
    wchar_t text[39] = {};
    ::StringFromGUID2(guid, text, 39);
    return text;
}

} // namespace

TTrayStandIn::~TTrayStandIn() {
    // Releases the references that AddBand took.
    for (IUnknown* band : AddedBands) band->Release();
}

HRESULT TTrayStandIn::Register(bool withTrayDeskBand) {
    HRESULT hr = ::CoRegisterClassObject(__uuidof(TrayBandSiteService), static_cast<IClassFactory*>(this),
                                         CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &FSiteCookie);
    // The tray deskband class is registered only on request and only after the band-site class
    // succeeded; if it fails, the band-site registration stays, and Revoke still undoes it.
    if (SUCCEEDED(hr) && withTrayDeskBand)
        hr = ::CoRegisterClassObject(__uuidof(TrayDeskBand), static_cast<IClassFactory*>(this), CLSCTX_INPROC_SERVER,
                                     REGCLS_MULTIPLEUSE, &FTrayCookie);
    return hr;
}

void TTrayStandIn::Revoke() {
    if (FSiteCookie) ::CoRevokeClassObject(FSiteCookie);
    if (FTrayCookie) ::CoRevokeClassObject(FTrayCookie);
    // Zeroed so a second Revoke does nothing.
    FSiteCookie = FTrayCookie = 0;
}

STDMETHODIMP TTrayStandIn::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    // IUnknown is answered with the IClassFactory pointer, so every query for IUnknown returns the
    // same pointer.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) *ppv = static_cast<IClassFactory*>(this);
    else if (IsEqualIID(riid, __uuidof(IBandSite))) *ppv = static_cast<IBandSite*>(this);
    else if (IsEqualIID(riid, __uuidof(ITrayDeskBand))) *ppv = static_cast<ITrayDeskBand*>(this);
    else {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

STDMETHODIMP_(ULONG) TTrayStandIn::AddRef() { return static_cast<ULONG>(::InterlockedIncrement(&FRef)); }

STDMETHODIMP_(ULONG) TTrayStandIn::Release() {
    const LONG count = ::InterlockedDecrement(&FRef);
    if (count == 0) delete this;
    return static_cast<ULONG>(count);
}

STDMETHODIMP TTrayStandIn::CreateInstance(IUnknown* outer, REFIID riid, void** ppv) {
    if (outer) return CLASS_E_NOAGGREGATION;
    return QueryInterface(riid, ppv);
}

STDMETHODIMP TTrayStandIn::AddBand(IUnknown* band) {
    Calls.push_back(L"AddBand");
    // A null band is still recorded in Calls before it is refused.
    if (!band) return E_INVALIDARG;
    band->AddRef();
    AddedBands.push_back(band);
    return S_OK;
}

STDMETHODIMP TTrayStandIn::RemoveBand(DWORD bandID) {
    Calls.push_back(L"RemoveBand " + std::to_wstring(bandID));
    if (OnRemoveBand) OnRemoveBand(bandID);
    return S_OK;
}

STDMETHODIMP TTrayStandIn::ShowDeskBand(REFCLSID clsid) {
    Calls.push_back(L"ShowDeskBand " + GuidText(clsid));
    return ShowResult;
}

STDMETHODIMP TTrayStandIn::IsDeskBandShown(REFCLSID clsid) {
    Calls.push_back(L"IsDeskBandShown " + GuidText(clsid));
    return IsShownResult;
}

STDMETHODIMP TTrayStandIn::DeskBandRegistrationChanged() {
    Calls.push_back(L"DeskBandRegistrationChanged");
    return RegistrationChangedResult;
}
