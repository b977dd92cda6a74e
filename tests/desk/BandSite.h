// What Explorer's band container gives a band as its site: the container window (IOleWindow) and
// focus notifications (IInputObjectSite). Lives on the host's thread; reference counted.
#pragma once

#include <windows.h>
#include <shobjidl.h>

#include <functional>
#include <vector>

class TBandSite final : public IOleWindow, public IInputObjectSite {
public:
    explicit TBandSite(HWND container) noexcept : FContainer(container) {}

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetWindow(HWND* phwnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }

    STDMETHODIMP OnFocusChangeIS(IUnknown* object, BOOL hasFocus) override;

    // Every focus change the band reported, in order.
    std::vector<BOOL> FocusChanges;
    // Runs inside OnFocusChangeIS, while the band's window procedure waits for it.
    std::function<void(BOOL)> OnFocusChange;

private:
    ~TBandSite() = default;

    LONG FRef = 1;
    HWND FContainer;
};
