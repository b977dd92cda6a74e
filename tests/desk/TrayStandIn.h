// Stands in for the taskbar services that Explorer registers and Wine lacks: the tray band site
// service (IBandSite) and the tray deskband object (ITrayDeskBand). Registered as class objects
// of the calling apartment, so CoCreateInstance there finds them as it would find Explorer's.
// Records every call; lives on one thread, from Register to Revoke.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <functional>
#include <string>
#include <vector>

class TTrayStandIn final : public IClassFactory, public IBandSite, public ITrayDeskBand {
public:
    TTrayStandIn() = default;

    // Registers the band site service, and the tray deskband object as well when asked.
    [[nodiscard]] HRESULT Register(bool withTrayDeskBand);
    void Revoke();

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP CreateInstance(IUnknown* outer, REFIID riid, void** ppv) override;
    STDMETHODIMP LockServer(BOOL) override { return S_OK; }

    STDMETHODIMP AddBand(IUnknown* band) override;
    STDMETHODIMP EnumBands(UINT, DWORD*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryBand(DWORD, IDeskBand**, DWORD*, LPWSTR, int) override { return E_NOTIMPL; }
    STDMETHODIMP SetBandState(DWORD, DWORD, DWORD) override { return E_NOTIMPL; }
    STDMETHODIMP RemoveBand(DWORD bandID) override;
    STDMETHODIMP GetBandObject(DWORD, REFIID, void**) override { return E_NOTIMPL; }
    STDMETHODIMP SetBandSiteInfo(const BANDSITEINFO*) override { return E_NOTIMPL; }
    STDMETHODIMP GetBandSiteInfo(BANDSITEINFO*) override { return E_NOTIMPL; }

    STDMETHODIMP ShowDeskBand(REFCLSID clsid) override;
    STDMETHODIMP HideDeskBand(REFCLSID) override { return E_NOTIMPL; }
    STDMETHODIMP IsDeskBandShown(REFCLSID clsid) override;
    STDMETHODIMP DeskBandRegistrationChanged() override;

    // Calls in order, e.g. "AddBand", "RemoveBand 7", "IsDeskBandShown {B748...}".
    std::vector<std::wstring> Calls;
    // Bands given to AddBand, held as the taskbar would hold them.
    std::vector<IUnknown*> AddedBands;
    std::function<void(DWORD)> OnRemoveBand;

    HRESULT RegistrationChangedResult = S_OK;
    HRESULT IsShownResult = S_FALSE;
    HRESULT ShowResult = S_OK;

private:
    ~TTrayStandIn();

    LONG FRef = 1;
    DWORD FSiteCookie = 0;
    DWORD FTrayCookie = 0;
};
