// The few Windows Search interfaces the index source calls, declared here because MinGW ships no
// header for them. Only the order of the methods matters to the calls; methods we never call are
// declared with opaque parameters.
#pragma once

#include <windows.h>
#include <unknwn.h>

namespace qmo {

// {7D096C5F-AC08-4F1F-BEB7-5C22C517CE39}
inline constexpr CLSID CLSID_CSearchManager = {
    0x7D096C5F, 0xAC08, 0x4F1F, {0xBE, 0xB7, 0x5C, 0x22, 0xC5, 0x17, 0xCE, 0x39}};
// {AB310581-AC80-11D1-8DF3-00C04FB6EF69}
inline constexpr IID IID_ISearchManager = {
    0xAB310581, 0xAC80, 0x11D1, {0x8D, 0xF3, 0x00, 0xC0, 0x4F, 0xB6, 0xEF, 0x69}};
// {AB310581-AC80-11D1-8DF3-00C04FB6EF50}
inline constexpr IID IID_ISearchCatalogManager = {
    0xAB310581, 0xAC80, 0x11D1, {0x8D, 0xF3, 0x00, 0xC0, 0x4F, 0xB6, 0xEF, 0x50}};
// {AB310581-AC80-11D1-8DF3-00C04FB6EF63}
inline constexpr IID IID_ISearchQueryHelper = {
    0xAB310581, 0xAC80, 0x11D1, {0x8D, 0xF3, 0x00, 0xC0, 0x4F, 0xB6, 0xEF, 0x63}};
// ADO: the Recordset class and its _Recordset interface (dual, so reachable through IDispatch).
inline constexpr CLSID CLSID_AdoRecordset = {
    0x00000535, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
// The record set is created with this interface and then used only through IDispatch, which the
// dual interface allows.
inline constexpr IID IID_AdoRecordset = {0x00000556, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

// Calls go through the vtable, so get_ConnectionString must stay the first method after IUnknown's
// three. STDMETHODCALLTYPE makes every call use the convention the system objects expect.
struct ISearchQueryHelper : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_ConnectionString(LPWSTR* connectionString) = 0;
    // The remaining methods are not called.
};

// GetQueryHelper is called through its vtable slot, which the 22 declarations before it fix.
// Removing or reordering any of them would make the call land on another method.
struct ISearchCatalogManager : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE get_Name(LPWSTR* name) = 0;
    // The void* parameters stand for types never used here; only the declaration's place in the
    // order matters.
    virtual HRESULT STDMETHODCALLTYPE GetParameter(LPCWSTR name, void** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParameter(LPCWSTR name, void* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCatalogStatus(void* status, void* pausedReason) = 0;
    virtual HRESULT STDMETHODCALLTYPE Reset() = 0;
    virtual HRESULT STDMETHODCALLTYPE Reindex() = 0;
    virtual HRESULT STDMETHODCALLTYPE ReindexMatchingURLs(LPCWSTR pattern) = 0;
    virtual HRESULT STDMETHODCALLTYPE ReindexSearchRoot(LPCWSTR root) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ConnectTimeout(DWORD seconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ConnectTimeout(DWORD* seconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_DataTimeout(DWORD seconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DataTimeout(DWORD* seconds) = 0;
    virtual HRESULT STDMETHODCALLTYPE NumberOfItems(LONG* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE NumberOfItemsToIndex(LONG* incremental, LONG* notification, LONG* high) = 0;
    virtual HRESULT STDMETHODCALLTYPE URLBeingIndexed(LPWSTR* url) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetURLIndexingState(LPCWSTR url, DWORD* state) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetPersistentItemsChangedSink(void** sink) = 0;
    virtual HRESULT STDMETHODCALLTYPE RegisterViewForNotification(LPCWSTR view, void* events, DWORD* cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetItemsChangedSink(void* site, REFIID riid, void** object, GUID* catalog,
                                                          GUID* source, DWORD* cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE UnregisterViewForNotification(DWORD cookie) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetExtensionClusion(LPCWSTR extension, BOOL exclude) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumerateExcludedExtensions(void** extensions) = 0;
    // The helper it returns is the only way the index source gets the connection string.
    virtual HRESULT STDMETHODCALLTYPE GetQueryHelper(ISearchQueryHelper** helper) = 0;
    // The remaining methods are not called.
};

// GetCatalog is the eighth method after IUnknown; the seven before it keep its slot.
struct ISearchManager : public IUnknown {
    virtual HRESULT STDMETHODCALLTYPE GetIndexerVersionStr(LPWSTR* version) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetIndexerVersion(DWORD* major, DWORD* minor) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetParameter(LPCWSTR name, void** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetParameter(LPCWSTR name, const void* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ProxyName(LPWSTR* proxyName) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_BypassList(LPWSTR* bypassList) = 0;
    virtual HRESULT STDMETHODCALLTYPE SetProxy(int useProxy, BOOL localByPassProxy, DWORD portNumber, LPCWSTR proxyName,
                                               LPCWSTR byPassList) = 0;
    // The index source passes "SystemIndex" as the catalog name and keeps the returned manager
    // only to ask it for the query helper.
    virtual HRESULT STDMETHODCALLTYPE GetCatalog(LPCWSTR catalog, ISearchCatalogManager** manager) = 0;
    // The remaining methods are not called.
};

} // namespace qmo
