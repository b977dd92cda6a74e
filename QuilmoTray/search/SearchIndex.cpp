/*
 * Queries the system search index for the typed text and reports each hit's path, display name and
 * folder flag to the owning search. The constructor gets the search manager, the SystemIndex
 * catalog and its query helper for a connection string. Execute, on the thread, opens a record set
 * with the statement from BuildIndexQuery, and ReadRecords walks it row by row.
 */
#include "search/SearchIndex.h"

#include "search/IndexQuery.h"
#include "search/IndexRecordSet.h"
#include "settings/Settings.h"
#include "startmenu/FolderContent.h"

#include <objbase.h>
#include <shlwapi.h>

#include <atomic>

// These are the same nine folders the disk walk lists, passed to BuildIndexQuery to be left out;
// the list is empty without settings.
std::vector<std::wstring> IndexExcludedFolders() {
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

TSearchIndex::TSearchIndex(std::wstring searchText, TSearchThr* owner) : TBaseSearchThr(std::move(searchText), owner) {
    if (SearchManagerNotRegistered) return;
    const HRESULT created =
        ::CoCreateInstance(CLSID_CSearchManager, nullptr, CLSCTX_LOCAL_SERVER | CLSCTX_INPROC_SERVER,
                           IID_ISearchManager, FSearchManager.PutVoid());
    // Only a class-not-registered result sets the flag; any other failure leaves the index to be
    // tried again on the next search.
    if (created == REGDB_E_CLASSNOTREG) SearchManagerNotRegistered = true;
    if (FAILED(created) || !FSearchManager) return;
    if (FAILED(FSearchManager->GetCatalog(L"SystemIndex", FCatalogManager.Put())) || !FCatalogManager) return;
    if (FAILED(FCatalogManager->GetQueryHelper(FQueryHelper.Put())) || !FQueryHelper) return;
    if (FAILED(FQueryHelper->get_ConnectionString(FConnectionString.Put()))) FConnectionString.Reset();
}

TSearchIndex::~TSearchIndex() {
    Terminate();
    WaitFor();
    FConnectionString.Reset();
    FQueryHelper.Reset();
    FSearchManager.Reset();
    FCatalogManager.Reset();
}

void TSearchIndex::Execute() {
    qmo::TComInit com(COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE);
    // Without a record-set factory, or when it yields nothing, the search ends with no results.
    std::unique_ptr<TIndexRecordSet> records = IndexRecordSetFactory ? IndexRecordSetFactory() : nullptr;
    if (!records) return;
    const std::wstring statement = BuildIndexQuery(SearchText(), IndexExcludedFolders());
    if (SUCCEEDED(records->Open(statement, FConnectionString.Get()))) ReadRecords(*records);
    // Close runs after a failed Open too.
    records->Close();
}

void TSearchIndex::ReadRecords(TIndexRecordSet& records) {
    for (;;) {
        bool atEnd = true;
        // A failed end check, field read or move ends the read quietly, keeping what was already
        // reported.
        if (FAILED(records.AtEnd(atEnd)) || atEnd) return;
        if (Terminated()) return;
        qmo::TVariant url;
        // Field 0 is the URL, 1 the display name and 2 the attributes. A null or empty URL skips
        // the row but still moves on.
        if (FAILED(records.ReadField(0, *url.Get()))) return;
        if (url->vt != VT_NULL && url->vt != VT_EMPTY) {
            bool isFolder = false;
            qmo::TVariant attributes;
            if (FAILED(records.ReadField(2, *attributes.Get()))) return;
            // The attributes are converted in place to an unsigned 32-bit value; any failure
            // leaves the item treated as a file.
            if (attributes->vt != VT_NULL && attributes->vt != VT_EMPTY &&
                SUCCEEDED(::VariantChangeType(attributes.Get(), attributes.Get(), 0, VT_UI4)))
                isFolder = (attributes->ulVal & FILE_ATTRIBUTE_DIRECTORY) != 0;
            attributes.Reset();

            std::wstring name;
            qmo::TVariant display;
            if (FAILED(records.ReadField(1, *display.Get()))) return;
            if (display->vt != VT_NULL && display->vt != VT_EMPTY &&
                SUCCEEDED(::VariantChangeType(display.Get(), display.Get(), 0, VT_BSTR)) && display->bstrVal)
                name.assign(display->bstrVal, ::SysStringLen(display->bstrVal));
            display.Reset();

            // The URL becomes a file path through PathCreateFromUrlW into a MAX_PATH buffer. Only
            // an S_OK conversion is reported; any other result drops the row.
            if (SUCCEEDED(::VariantChangeType(url.Get(), url.Get(), 0, VT_BSTR)) && url->bstrVal) {
                wchar_t path[MAX_PATH] = {};
                DWORD length = MAX_PATH;
                if (::PathCreateFromUrlW(url->bstrVal, path, &length, 0) == S_OK)
                    AddResult(path, NameWithoutExtension(name), OtherSource, isFolder);
            }
        }
        if (FAILED(records.MoveNext())) return;
    }
}
