// The record reading of the index source: the statement opened against the catalog's OLE DB
// connection with a client-side cursor (the whole result fetched during Open), then read row by
// row. The real one is an ADO record set reached through IDispatch; tests put in rows of their
// own through IndexRecordSetFactory.
//
// Used on the index source's thread only, inside its COM apartment.
#pragma once

#include <windows.h>
#include <oaidl.h>

#include <memory>
#include <string>

namespace qmo {

class TIndexRecordSet {
public:
    virtual ~TIndexRecordSet() = default;
    // A null connection means there is none (the search service is missing): Open fails then.
    [[nodiscard]] virtual HRESULT Open(const std::wstring& statement, const wchar_t* connection) = 0;
    [[nodiscard]] virtual HRESULT AtEnd(bool& atEnd) = 0;
    // Field by position into `value` (which the caller clears).
    [[nodiscard]] virtual HRESULT ReadField(int index, VARIANT& value) = 0;
    [[nodiscard]] virtual HRESULT MoveNext() = 0;
    virtual void Close() = 0;
};

std::unique_ptr<TIndexRecordSet> NewAdoRecordSet();

using TIndexRecordSetFactory = std::unique_ptr<TIndexRecordSet> (*)();
// NewAdoRecordSet unless a test says otherwise; set before any search runs.
extern TIndexRecordSetFactory IndexRecordSetFactory;

} // namespace qmo
