#include "DeskBandServer.h"

#include "ClassFactory.h"
#include "DeskTrace.h"
#include "UniqueHandle.h"

#include <comcat.h>
#include <olectl.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <string>

HINSTANCE g_hInst = nullptr;
LONG g_cDllRef = 0;
LONG g_cServerLocks = 0;
LONG g_cWndProcDepth = 0;
UINT MSG_SHOWSTARTMENU = 0;
UINT MSG_SHOWPOPUPMENU = 0;
UINT g_uStartDeskBandHMsg = 0;

namespace {

// The deskband component category: membership puts the band into the taskbar's toolbar list.
constexpr CATID kCatidDeskBand = {0x00021492, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// The name Explorer shows in the taskbar's list of toolbars.
constexpr wchar_t kDisplayName[] = L"Corvelle";

[[nodiscard]] bool SetStringValue(HKEY key, const wchar_t* name, const std::wstring& value) {
    const DWORD bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), bytes) == ERROR_SUCCESS;
}

[[nodiscard]] qmo::TRegKey CreateClassesKey(const std::wstring& path) {
    qmo::TRegKey key;
    if (::RegCreateKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                          key.Put(), nullptr) != ERROR_SUCCESS)
        key.Reset();
    return key;
}

[[nodiscard]] std::wstring ModulePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(g_hInst, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

[[nodiscard]] std::wstring ClassKeyPath() { return std::wstring(L"CLSID\\") + DeskBandClassIdText().data(); }

[[nodiscard]] bool RegisterClassKeys() {
    const std::wstring classKey = ClassKeyPath();
    qmo::TRegKey key = CreateClassesKey(classKey);
    if (!key || !SetStringValue(key.Get(), nullptr, kDisplayName)) return false;

    const std::wstring path = ModulePath();
    qmo::TRegKey server = CreateClassesKey(classKey + L"\\InprocServer32");
    if (path.empty() || !server || !SetStringValue(server.Get(), nullptr, path) ||
        !SetStringValue(server.Get(), L"ThreadingModel", L"Apartment"))
        return false;

    // regsvr32 initialises COM itself; other callers may not have.
    qmo::TComInit com;
    qmo::TComPtr<ICatRegister> categories;
    if (FAILED(::CoCreateInstance(CLSID_StdComponentCategoriesMgr, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(categories.Put()))))
        return false;
    CATID category = kCatidDeskBand;
    return SUCCEEDED(categories->RegisterClassImplCategories(CLSID_QuilmoDeskBand, 1, &category));
}

} // namespace

TClassIdText DeskBandClassIdText() noexcept {
    TClassIdText text{};
    ::StringFromGUID2(CLSID_QuilmoDeskBand, text.data(), static_cast<int>(text.size()));
    return text;
}

extern "C" BOOL WINAPI DllMain(HINSTANCE hinst, DWORD reason, LPVOID reserved) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_hInst = hinst;
        MSG_SHOWSTARTMENU = ::RegisterWindowMessageW(kShowStartMenuMessage);
        MSG_SHOWPOPUPMENU = ::RegisterWindowMessageW(kShowPopupMenuMessage);
        ::DisableThreadLibraryCalls(hinst);
    } else if (reason == DLL_PROCESS_DETACH && reserved == nullptr) {
        // A window class outlives the module that registered it. Left behind, it would point a
        // later load of this DLL (at another address) at a window procedure that is gone.
        ::UnregisterClassW(kStartButtonClassName, hinst);
    }
    return TRUE;
}

STDAPI DllGetClassObject(REFCLSID rclsid, REFIID riid, void** ppv) {
    if (!IsEqualCLSID(rclsid, CLSID_QuilmoDeskBand)) return CLASS_E_CLASSNOTAVAILABLE;
    CClassFactory* factory = new (std::nothrow) CClassFactory();
    if (!factory) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, ppv);
    factory->Release();
    return hr;
}

STDAPI DllCanUnloadNow() {
    return (::InterlockedCompareExchange(&g_cServerLocks, 0, 0) > 0 ||
            ::InterlockedCompareExchange(&g_cDllRef, 0, 0) != 0)
        ? S_FALSE
        : S_OK;
}

STDAPI DllRegisterServer() {
    try {
        return RegisterClassKeys() ? S_OK : SELFREG_E_CLASS;
    } catch (...) {
        DeskTraceCaught(L"DllRegisterServer");
        return SELFREG_E_CLASS;
    }
}

STDAPI DllUnregisterServer() {
    try {
        // The component category stays registered: other bands belong to it as well.
        const std::wstring classKey = std::wstring(L"CLSID\\") + DeskBandClassIdText().data();
        return ::RegDeleteTreeW(HKEY_CLASSES_ROOT, classKey.c_str()) == ERROR_SUCCESS ? S_OK : SELFREG_E_CLASS;
    } catch (...) {
        DeskTraceCaught(L"DllUnregisterServer");
        return SELFREG_E_CLASS;
    }
}

extern "C" HRESULT STDAPICALLTYPE ShowBand() {
    // Left initialised: the caller loaded us for this one call on its own thread.
    ::CoInitialize(nullptr);

    qmo::TComPtr<ITrayDeskBand> tray;
    HRESULT hr = ::CoCreateInstance(__uuidof(TrayDeskBand), nullptr, CLSCTX_ALL, IID_PPV_ARGS(tray.Put()));
    if (SUCCEEDED(hr)) {
        hr = tray->DeskBandRegistrationChanged();
        if (SUCCEEDED(hr)) {
            hr = tray->IsDeskBandShown(CLSID_QuilmoDeskBand);
            if (hr == S_FALSE) hr = tray->ShowDeskBand(CLSID_QuilmoDeskBand);
        }
        return hr;
    }

    // Systems without the tray deskband object: leave a note for the band that Explorer is about
    // to create in its own process; it adds itself to the taskbar when it sees the atom.
    const TClassIdText text = DeskBandClassIdText();
    if (::GlobalFindAtomW(text.data()) == 0) ::GlobalAddAtomW(text.data());
    return ::SHLoadInProc(CLSID_QuilmoDeskBand);
}
