// Shared pieces of the deskband tests: where the DLL and the host program are, the band's class,
// registry reads, and running a program to its end.
#pragma once

#include "UniqueHandle.h"
#include "support/TestProcess.h"

#include <windows.h>

#include <string>

inline constexpr CLSID kBandClsid = {0xB748FEF6, 0xB4E1, 0x42F4, {0xA3, 0x61, 0xA2, 0xCE, 0x57, 0x35, 0xFA, 0xE5}};
inline constexpr wchar_t kBandClsidText[] = L"{B748FEF6-B4E1-42F4-A361-A2CE5735FAE5}";

// The folder of the test program, with a trailing backslash; the DLL and the host are copied there.
std::wstring TestFolder();
inline std::wstring DeskDllPath() { return TestFolder() + L"QuilmoDesk64.dll"; }
inline std::wstring HostPath() { return TestFolder() + L"QuilmoBandHost.exe"; }

// QueryInterface on a raw pointer, the answer owned.
template <typename Q, typename I>
[[nodiscard]] qmo::TComPtr<Q> QueryOf(I* object) {
    qmo::TComPtr<Q> result;
    if (object) object->QueryInterface(__uuidof(Q), result.PutVoid());
    return result;
}

// The DLL loaded for calls of its exports.
class TDeskDll {
public:
    TDeskDll() : FModule(::LoadLibraryW(DeskDllPath().c_str())) {}
    [[nodiscard]] HMODULE Get() const noexcept { return FModule.Get(); }
    template <typename F>
    [[nodiscard]] F* Export(const char* name) const {
        return reinterpret_cast<F*>(::GetProcAddress(FModule.Get(), name));
    }
    [[nodiscard]] HRESULT Call(const char* name) const {
        auto* f = Export<HRESULT STDAPICALLTYPE()>(name);
        return f ? f() : E_NOTIMPL;
    }

private:
    qmo::TModule FModule;
};

[[nodiscard]] bool KeyExists(HKEY root, const std::wstring& path);
// A REG_SZ value (nullptr name: the default value), or "<missing>".
[[nodiscard]] std::wstring ReadString(HKEY root, const std::wstring& path, const wchar_t* name);

// Starts a command line, waits for its end and returns its exit code (or ~0u).
using testsupport::RunAndWait;

// Handles whatever is queued for the calling thread.
void PumpMessages();
// Pumps for the given time.
void PumpFor(DWORD milliseconds);
