// The start button deskband: a COM object that Explorer hosts in the taskbar, plus its one child
// window, which draws the button and turns clicks into registered messages to the tray program.
//
// Apartment-threaded: Explorer calls it only from the thread that created it, which also runs the
// button window. The object lives while it has references; the window lives from SetSite until
// CloseDW or the final Release.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

class CDeskBand final : public IDeskBand2, public IPersistStream, public IObjectWithSite, public IInputObject {
public:
    CDeskBand() noexcept;

    // IUnknown
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    // IOleWindow
    STDMETHODIMP GetWindow(HWND* phwnd) override;
    STDMETHODIMP ContextSensitiveHelp(BOOL enterMode) override;

    // IDockingWindow
    STDMETHODIMP ShowDW(BOOL show) override;
    STDMETHODIMP CloseDW(DWORD reserved) override;
    STDMETHODIMP ResizeBorderDW(LPCRECT border, IUnknown* site, BOOL reserved) override;

    // IDeskBand
    STDMETHODIMP GetBandInfo(DWORD bandID, DWORD viewMode, DESKBANDINFO* info) override;

    // IDeskBand2
    STDMETHODIMP CanRenderComposited(BOOL* canRender) override;
    STDMETHODIMP SetCompositionState(BOOL enabled) override;
    STDMETHODIMP GetCompositionState(BOOL* enabled) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* classID) override;

    // IPersistStream
    STDMETHODIMP IsDirty() override;
    STDMETHODIMP Load(IStream* stream) override;
    STDMETHODIMP Save(IStream* stream, BOOL clearDirty) override;
    STDMETHODIMP GetSizeMax(ULARGE_INTEGER* size) override;

    // IObjectWithSite
    STDMETHODIMP SetSite(IUnknown* site) override;
    STDMETHODIMP GetSite(REFIID riid, void** ppv) override;

    // IInputObject
    STDMETHODIMP UIActivateIO(BOOL activate, MSG* msg) override;
    STDMETHODIMP HasFocusIO() override;
    STDMETHODIMP TranslateAcceleratorIO(MSG* msg) override;

private:
    ~CDeskBand();

    static LRESULT CALLBACK WndProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // Returns true when the message is finished here and must not reach the default procedure.
    bool HandleMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result);
    void OnPaint(HDC dc);
    void OnUpdateTaskBandInfo();
    void SwapPicture(bool hot);
    [[nodiscard]] HBITMAP LoadPicture(bool hot) const;

    // Another taskbar process asked us (through a global atom) to add ourselves to the taskbar.
    void HandleShowRequest();
    void HandleHideRequest(DWORD bandID);

    // Takes the object off its window and destroys the window; messages still queued for it find
    // no band. Waits while a window-procedure call is in progress on another thread.
    void DetachWindow();

    LONG m_cRef = 1;
    qmo::TComPtr<IInputObjectSite> m_pSite;
    bool m_fHasFocus = false;
    bool m_fDirty = false;
    bool m_fCompositionEnabled = false;
    DWORD m_dwBandID = 0;
    HWND m_hwnd = nullptr;
    HWND m_hwndParent = nullptr;
    bool m_fVertical = false;
    int m_nIconX = 0;
    int m_nIconY = 0;
    qmo::TGdiBitmap m_hBitmap;
    qmo::TMemoryDC m_hdcMem;
    bool m_fHot = false;
    POINT m_ptDown{};
    int m_nIconSize = 38;
    int m_nBitsPixel = 32;
    int m_nBitmapBitsPixel = 0;
    int m_nBandWidth = 0;
    int m_nBandHeight = 0;
};
