/*
 * Implements the index source's record reading with an ADO Recordset driven entirely through
 * IDispatch. Open creates the record set, switches it to a client-side cursor and opens the
 * statement on the given connection. On first use, Bind looks up the member numbers of EOF and
 * MoveNext and takes the Fields collection. ReadField then fetches and caches one field object per
 * column, so each later row costs a single Value call per field. Close releases fields, collection
 * and record set in that order and clears the bound state, so a reopened set binds again.
 */
#include "search/IndexRecordSet.h"

#include "search/SearchAPI.h"
#include "UniqueHandle.h"

#include <oleauto.h>

#include <vector>

namespace qmo {

// Set during static initialization; a test that swaps it must do so before the index source copies
// it at the start of a run.
TIndexRecordSetFactory IndexRecordSetFactory = &NewAdoRecordSet;

namespace {

// ADO's named values for cursor location, cursor type, lock type and Open options, passed as VT_I4
// arguments.
constexpr long adUseClient = 3;
constexpr long adOpenForwardOnly = 0;
constexpr long adLockReadOnly = 1;
constexpr long adOptionUnspecified = -1;

// Late-bound calls: ADO's interfaces are dual, and going through IDispatch spares us declaring
// the whole record set interface.
HRESULT IdOf(IDispatch* object, const wchar_t* name, DISPID& id) {
    if (!object) return E_POINTER;
    // GetIDsOfNames takes a non-const name array but only reads it; the cast just satisfies the
    // signature.
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    return object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
}

// IDispatch::Invoke takes its arguments last first, so callers list them reversed. A property put
// must also name its one argument DISPID_PROPERTYPUT or the call is rejected. When the caller
// wants no result, a local TVariant receives it so that any returned value is released.
HRESULT CallId(IDispatch* object, DISPID id, WORD flags, std::vector<VARIANT> reversedArgs, VARIANT* result) {
    if (!object) return E_POINTER;
    DISPPARAMS params{};
    DISPID putId = DISPID_PROPERTYPUT;
    params.rgvarg = reversedArgs.empty() ? nullptr : reversedArgs.data();
    params.cArgs = static_cast<UINT>(reversedArgs.size());
    if (flags & DISPATCH_PROPERTYPUT) {
        params.rgdispidNamedArgs = &putId;
        params.cNamedArgs = 1;
    }
    qmo::TVariant ignored;
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result ? result : ignored.Get(), nullptr,
                          nullptr);
}

HRESULT Call(IDispatch* object, const wchar_t* name, WORD flags, std::vector<VARIANT> reversedArgs, VARIANT* result) {
    DISPID id = 0;
    HRESULT hr = IdOf(object, name, id);
    if (FAILED(hr)) return hr;
    return CallId(object, id, flags, std::move(reversedArgs), result);
}

VARIANT LongArg(long value) {
    VARIANT v;
    ::VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

class TAdoRecordSet final : public TIndexRecordSet {
public:
    ~TAdoRecordSet() override { Close(); }

    HRESULT Open(const std::wstring& statement, const wchar_t* connection) override {
        // Without a connection the open can only fail; making ADO's objects first costs time.
        if (!connection) return E_FAIL;
        // Asks for the dual _Recordset interface and keeps it as an IDispatch, since every later
        // call is late-bound.
        HRESULT hr = ::CoCreateInstance(CLSID_AdoRecordset, nullptr, CLSCTX_INPROC_SERVER, IID_AdoRecordset,
                                        FRecordSet.PutVoid());
        if (FAILED(hr)) return hr;
        // The cursor location is set before Open, so the whole result is fetched on the client
        // during Open.
        hr = Call(FRecordSet.Get(), L"CursorLocation", DISPATCH_PROPERTYPUT, {LongArg(adUseClient)}, nullptr);
        if (FAILED(hr)) return hr;
        // The TBstr objects own both strings; the two VARIANTs only borrow them and are never
        // cleared, so the strings stay alive until Open returns.
        qmo::TBstr source(::SysAllocString(statement.c_str()));
        qmo::TBstr active(::SysAllocString(connection));
        VARIANT sourceArg, connectionArg;
        ::VariantInit(&sourceArg);
        ::VariantInit(&connectionArg);
        sourceArg.vt = VT_BSTR;
        sourceArg.bstrVal = source.Get();
        connectionArg.vt = VT_BSTR;
        connectionArg.bstrVal = active.Get();
        // Recordset.Open takes (Source, ActiveConnection, CursorType, LockType, Options);
        // reversed, that is options, lock, cursor, connection, source.
        hr = Call(FRecordSet.Get(), L"Open", DISPATCH_METHOD,
                  {LongArg(adOptionUnspecified), LongArg(adLockReadOnly), LongArg(adOpenForwardOnly), connectionArg,
                   sourceArg},
                  nullptr);
        // Only an opened set gets ADO's Close in Close().
        if (SUCCEEDED(hr)) FOpen = true;
        return hr;
    }

    HRESULT AtEnd(bool& atEnd) override {
        qmo::TVariant v;
        HRESULT hr = Bind();
        // EOF is read through the member number that Bind cached, then coerced to VT_BOOL.
        if (SUCCEEDED(hr)) hr = CallId(FRecordSet.Get(), FEofId, DISPATCH_PROPERTYGET, {}, v.Get());
        if (SUCCEEDED(hr)) hr = ::VariantChangeType(v.Get(), v.Get(), 0, VT_BOOL);
        // On any failure atEnd is false, but the HRESULT is returned; ReadIndexRecords treats that
        // failure as the end.
        atEnd = SUCCEEDED(hr) && v->boolVal != VARIANT_FALSE;
        return hr;
    }

    // The field objects follow the current row, so they and the member numbers are looked up
    // once per query; a row then costs one call per field read.
    HRESULT ReadField(int index, VARIANT& value) override {
        HRESULT hr = Bind();
        if (FAILED(hr)) return hr;
        // Index 0 to 2 follows the SELECT column order; anything else is rejected before touching
        // ADO.
        if (index < 0 || index >= FieldCount) return E_INVALIDARG;
        if (!FFields[index]) {
            qmo::TVariant field;
            // Fields.Item is called as method or property get with the column position as a long
            // and yields the field object.
            hr = CallId(FFieldList.Get(), FItemId, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {LongArg(index)},
                        field.Get());
            if (SUCCEEDED(hr) && (field->vt != VT_DISPATCH || !field->pdispVal)) hr = E_UNEXPECTED;
            if (FAILED(hr)) return hr;
            // The AddRef gives the TComPtr a reference of its own, apart from the one the variant
            // releases.
            field->pdispVal->AddRef();
            FFields[index] = qmo::TComPtr<IDispatch>::Attach(field->pdispVal);
            // Value's member number is looked up on the first field fetched and reused for every
            // field.
            if (FValueId == DISPID_UNKNOWN) {
                hr = IdOf(FFields[index].Get(), L"Value", FValueId);
                if (FAILED(hr)) return hr;
            }
        }
        return CallId(FFields[index].Get(), FValueId, DISPATCH_PROPERTYGET, {}, &value);
    }

    HRESULT MoveNext() override {
        HRESULT hr = Bind();
        return SUCCEEDED(hr) ? CallId(FRecordSet.Get(), FMoveNextId, DISPATCH_METHOD, {}, nullptr) : hr;
    }

    void Close() override {
        // Fields and the collection are released before the record set they belong to.
        for (auto& field : FFields) field.Reset();
        FFieldList.Reset();
        FBound = false;
        // The result of ADO's Close is ignored; the record set is released either way.
        if (FOpen) (void)Call(FRecordSet.Get(), L"Close", DISPATCH_METHOD, {}, nullptr);
        FOpen = false;
        FRecordSet.Reset();
    }

private:
    // Three columns: item URL, display name, file attributes.
    static constexpr int FieldCount = 3;

    // Runs its lookups once per open; a failure leaves FBound false, so the next call retries the
    // lookups.
    HRESULT Bind() {
        if (FBound) return S_OK;
        HRESULT hr = IdOf(FRecordSet.Get(), L"EOF", FEofId);
        if (SUCCEEDED(hr)) hr = IdOf(FRecordSet.Get(), L"MoveNext", FMoveNextId);
        qmo::TVariant fields;
        if (SUCCEEDED(hr)) hr = Call(FRecordSet.Get(), L"Fields", DISPATCH_PROPERTYGET, {}, fields.Get());
        if (SUCCEEDED(hr) && (fields->vt != VT_DISPATCH || !fields->pdispVal)) hr = E_UNEXPECTED;
        if (SUCCEEDED(hr)) {
            fields->pdispVal->AddRef();
            FFieldList = qmo::TComPtr<IDispatch>::Attach(fields->pdispVal);
            hr = IdOf(FFieldList.Get(), L"Item", FItemId);
        }
        FBound = SUCCEEDED(hr);
        return hr;
    }

    qmo::TComPtr<IDispatch> FRecordSet;
    qmo::TComPtr<IDispatch> FFieldList;
    qmo::TComPtr<IDispatch> FFields[FieldCount];
    // DISPID_UNKNOWN marks a member number not yet looked up; ReadField tests FValueId against it.
    DISPID FEofId = DISPID_UNKNOWN, FMoveNextId = DISPID_UNKNOWN, FItemId = DISPID_UNKNOWN, FValueId = DISPID_UNKNOWN;
    bool FBound = false;
    bool FOpen = false;
};

} // namespace

std::unique_ptr<TIndexRecordSet> NewAdoRecordSet() { return std::make_unique<TAdoRecordSet>(); }

} // namespace qmo
