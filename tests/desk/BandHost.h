// Hosts the start button band the way Explorer's taskbar does, for tests and for showing the
// button on Wine's desktop (Wine has no band site of its own): loads the DLL, creates the band
// through its class object, gives it a site whose window is a "ReBarWindow32" inside a top-level
// "Shell_TrayWnd" of our own, asks for its size, shows it, and closes and releases it again.
// One thread (an apartment-threaded COM thread) uses the host from Load to Close.
#pragma once

#include "BandSite.h"
#include "UniqueHandle.h"

#include <windows.h>
#include <shobjidl.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

// Sent to the host program's frame window: wParam and lParam are the x and y (signed) that the
// band is told as pointer position from then on (only when started with --fake-cursor).
inline constexpr UINT kHostSetCursorMessage = WM_APP + 1;

class TBandHost {
public:
    // The identifier the host gives the band; the container answers RB_IDTOINDEX with 0 for it.
    static constexpr DWORD kBandID = 7;

    TBandHost() = default;
    ~TBandHost() { Close(); }
    TBandHost(const TBandHost&) = delete;
    TBandHost& operator=(const TBandHost&) = delete;

    // LoadLibrary, DllGetClassObject, IClassFactory::CreateInstance for IDeskBand2.
    [[nodiscard]] HRESULT Load(const std::wstring& dllPath);
    // Creates the frame and container windows over the given screen rectangle and sets the site.
    [[nodiscard]] HRESULT Site(const RECT& frame, bool topmost);
    // GetBandInfo into Info, the band window sized to the whole container, ShowDW(TRUE).
    [[nodiscard]] HRESULT Show();
    // What the taskbar does when a band is taken out: CloseDW, SetSite(nullptr), release.
    void RemoveBand();
    // RemoveBand, then the class object, the windows and the DLL go.
    void Close();
    // A careless band site: drops its reference without CloseDW.
    void ReleaseBand() { FBand.Reset(); }
    void ReleaseFactory() { FFactory.Reset(); }

    [[nodiscard]] IDeskBand2* Band() const noexcept { return FBand.Get(); }
    [[nodiscard]] HMODULE Module() const noexcept { return FModule.Get(); }
    [[nodiscard]] IClassFactory* Factory() const noexcept { return FFactory.Get(); }
    [[nodiscard]] HWND Frame() const noexcept { return FFrame; }
    [[nodiscard]] HWND Container() const noexcept { return FContainer; }
    [[nodiscard]] HWND BandWindow() const;
    [[nodiscard]] TBandSite* SiteObject() const noexcept { return FSite.Get(); }

    DESKBANDINFO Info{};
    // RB_IDTOINDEX and RB_MINIMIZEBAND as the container received them (message, wParam).
    std::vector<std::pair<UINT, WPARAM>> ContainerMessages;
    // Extra handling for the frame window; returns true when it has produced the result.
    std::function<bool(UINT, WPARAM, LPARAM, LRESULT&)> FrameMessages;

private:
    static LRESULT CALLBACK FrameProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    static LRESULT CALLBACK ContainerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    qmo::TModule FModule;
    qmo::TComPtr<IClassFactory> FFactory;
    qmo::TComPtr<IDeskBand2> FBand;
    qmo::TComPtr<TBandSite> FSite;
    HWND FFrame = nullptr;
    HWND FContainer = nullptr;
};
