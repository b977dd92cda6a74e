/*
 * Runs one Windows Search query for the index source. The constructor walks from the search
 * manager to the SystemIndex catalog's query helper and keeps its connection string. Execute
 * builds the statement and copies statement, connection and factory into a shared TIndexFetch. A
 * detached thread runs RunFetch, which opens the record set and lets ReadIndexRecords collect
 * rows. Execute waits for either the fetch's Done event or the stop event. Rows are passed on only
 * when Done fires first; otherwise the fetch is marked abandoned and left to finish alone.
 */
#include "search/IndexSource.h"

#include "search/IndexQuery.h"
#include "search/IndexRecordSet.h"
#include "settings/Settings.h"
#include "startmenu/FolderContent.h"
#include "sysutil/Trace.h"

#include <objbase.h>
#include <shlwapi.h>

#include <atomic>
#include <memory>
#include <thread>

namespace qmo {

std::vector<std::wstring> IndexExcludedFolders() {
    // Without settings no folder is excluded and the query covers the whole index.
    if (!Settings) return {};
    const TSettings& s = *Settings;
    return {s.UserProgramsFolder,  s.CommonProgramsFolder, s.WindowsFolder,
            s.SystemFolder32,      s.ProgramFilesFolder32, s.UserDesktopFolder,
            s.CommonDesktopFolder, s.NativeSystemFolder,   s.NativeProgramFilesFolder};
}

namespace {

// Set once the system has said that it has no search manager at all; the index is then not asked
// again for the rest of the process. Wine 8 leaks two registry handles on every such failed
// creation (the 32-bit view of the classes key it tries second), two per search typed.
std::atomic<bool> SearchManagerNotRegistered{false};

} // namespace

TIndexSource::TIndexSource(std::wstring searchText, TSearchSink* sink) : TSearchSource(std::move(searchText), sink) {
    // After the class was once reported unregistered, no object is created and the connection
    // string stays null, so the run has nothing to open.
    if (SearchManagerNotRegistered) return;
    const HRESULT created =
        ::CoCreateInstance(CLSID_CSearchManager, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER,
                           IID_ISearchManager, FSearchManager.PutVoid());
    // Only REGDB_E_CLASSNOTREG sets the flag; any other failure is tried again at the next search.
    if (created == REGDB_E_CLASSNOTREG) SearchManagerNotRegistered = true;
    if (FAILED(created) || !FSearchManager) return;
    if (FAILED(FSearchManager->GetCatalog(L"SystemIndex", FCatalogManager.Put())) || !FCatalogManager) return;
    if (FAILED(FCatalogManager->GetQueryHelper(FQueryHelper.Put())) || !FQueryHelper) return;
    // A failed read leaves the string null; Execute then passes no connection and Open fails
    // without results.
    if (FAILED(FQueryHelper->get_ConnectionString(FConnectionString.Put()))) FConnectionString.Reset();
}

TIndexSource::~TIndexSource() {
    // The run is stopped and waited for before the COM objects it belongs with are released.
    Terminate();
    WaitFor();
    FConnectionString.Reset();
    FQueryHelper.Reset();
    FSearchManager.Reset();
    FCatalogManager.Reset();
}

namespace {

// One query, shared by the source and the thread that runs it; whichever ends last frees it.
struct TIndexFetch {
    std::wstring Statement;
    // A copy of the connection string, so the detached thread never reads the source's string
    // after the source is freed.
    std::wstring Connection;
    bool HasConnection = false;
    TIndexRecordSetFactory Factory = nullptr;
    std::atomic<bool> Abandoned{false};
    // Manual-reset and initially unsignalled; if creation fails, Execute returns before starting
    // the thread.
    qmo::TKernelHandle Done{::CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::vector<TIndexResult> Rows; // the fetch's own until Done is set
};

void RunFetch(const std::shared_ptr<TIndexFetch>& fetch) {
    try {
        // The thread joins an apartment of its own, so ADO's objects live and die there.
        qmo::TComInit com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
        std::unique_ptr<TIndexRecordSet> records = fetch->Factory ? fetch->Factory() : nullptr;
        if (records) {
            // A missing connection reaches Open as null, which then fails.
            if (SUCCEEDED(records->Open(fetch->Statement, fetch->HasConnection ? fetch->Connection.c_str() : nullptr)))
                ReadIndexRecords(
                    *records, [&fetch](TIndexResult&& row) { fetch->Rows.push_back(std::move(row)); },
                    [&fetch] { return fetch->Abandoned.load(); });
            records->Close();
        }
    } catch (...) {
        TraceCaught();
    }
    ::SetEvent(fetch->Done.Get());
}

} // namespace

void TIndexSource::Execute() {
    // The thread holds its own shared_ptr copy, so the fetch outlives whichever side ends first.
    auto fetch = std::make_shared<TIndexFetch>();
    fetch->Statement = BuildIndexQuery(SearchText(), IndexExcludedFolders());
    fetch->HasConnection = FConnectionString.Get() != nullptr;
    if (fetch->HasConnection) fetch->Connection = FConnectionString.Get();
    fetch->Factory = IndexRecordSetFactory;
    if (!fetch->Done) return;
    std::thread(RunFetch, fetch).detach();
    HANDLE waits[] = {fetch->Done.Get(), StopEvent()};
    // Anything but Done, whether the stop event or a failed wait, abandons the fetch; the reader
    // sees Abandoned before its next row and stops.
    if (::WaitForMultipleObjects(2, waits, FALSE, INFINITE) != WAIT_OBJECT_0) {
        fetch->Abandoned = true;
        return;
    }
    // Rows are only read after Done, when the fetch thread no longer writes them.
    for (TIndexResult& row : fetch->Rows) {
        if (Terminated()) return;
        AddResult(row.Path, row.Caption, TResultSource::Other, row.IsFolder);
    }
}

void ReadIndexRecords(TIndexRecordSet& records, const std::function<void(TIndexResult&&)>& report,
                      const std::function<bool()>& stopped) {
    for (;;) {
        bool atEnd = true;
        // A failed EOF read ends the reading the same way as the real end.
        if (FAILED(records.AtEnd(atEnd)) || atEnd) return;
        if (stopped()) return;
        qmo::TVariant url;
        if (FAILED(records.ReadField(0, *url.Get()))) return;
        // A row without a URL is skipped but still stepped past below.
        if (url->vt != VT_NULL && url->vt != VT_EMPTY) {
            bool isFolder = false;
            qmo::TVariant attributes;
            if (FAILED(records.ReadField(2, *attributes.Get()))) return;
            if (attributes->vt != VT_NULL && attributes->vt != VT_EMPTY &&
                SUCCEEDED(::VariantChangeType(attributes.Get(), attributes.Get(), 0, VT_UI4)))
                isFolder = (attributes->ulVal & FILE_ATTRIBUTE_DIRECTORY) != 0;
            attributes.Reset();

            std::wstring name;
            qmo::TVariant display;
            if (FAILED(records.ReadField(1, *display.Get()))) return;
            // A missing or unconvertible display name leaves the caption empty.
            if (display->vt != VT_NULL && display->vt != VT_EMPTY &&
                SUCCEEDED(::VariantChangeType(display.Get(), display.Get(), 0, VT_BSTR)) && display->bstrVal)
                name.assign(display->bstrVal, ::SysStringLen(display->bstrVal));
            display.Reset();

            if (SUCCEEDED(::VariantChangeType(url.Get(), url.Get(), 0, VT_BSTR)) && url->bstrVal) {
                wchar_t path[MAX_PATH] = {};
                DWORD length = MAX_PATH;
                // The file URL becomes a path in a buffer of MAX_PATH characters; any result other
                // than S_OK drops the row.
                if (::PathCreateFromUrlW(url->bstrVal, path, &length, 0) == S_OK)
                    report({path, NameWithoutExtension(name), isFolder});
            }
        }
        if (FAILED(records.MoveNext())) return;
    }
}

} // namespace qmo
