#include "search/IndexRecordSet.h"

#include "search/SearchAPI.h"
#include "UniqueHandle.h"

#include <oleauto.h>

#include <vector>

TIndexRecordSetFactory IndexRecordSetFactory = &NewAdoRecordSet;

namespace {

constexpr long adUseClient = 3;
constexpr long adOpenForwardOnly = 0;
constexpr long adLockReadOnly = 1;
constexpr long adOptionUnspecified = -1;

// Late-bound calls: ADO's interfaces are dual, and going through IDispatch spares us declaring
// the whole record set interface.
HRESULT Call(IDispatch* object, const wchar_t* name, WORD flags, std::vector<VARIANT> reversedArgs, VARIANT* result) {
    if (!object) return E_POINTER;
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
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
        HRESULT hr = ::CoCreateInstance(CLSID_AdoRecordset, nullptr, CLSCTX_INPROC_SERVER, IID_AdoRecordset,
                                        FRecordSet.PutVoid());
        if (FAILED(hr)) return hr;
        hr = Call(FRecordSet.Get(), L"CursorLocation", DISPATCH_PROPERTYPUT, {LongArg(adUseClient)}, nullptr);
        if (FAILED(hr)) return hr;
        if (!connection) return E_FAIL;
        qmo::TBstr source(::SysAllocString(statement.c_str()));
        qmo::TBstr active(::SysAllocString(connection));
        VARIANT sourceArg, connectionArg;
        ::VariantInit(&sourceArg);
        ::VariantInit(&connectionArg);
        sourceArg.vt = VT_BSTR;
        sourceArg.bstrVal = source.Get();
        connectionArg.vt = VT_BSTR;
        connectionArg.bstrVal = active.Get();
        hr = Call(FRecordSet.Get(), L"Open", DISPATCH_METHOD,
                  {LongArg(adOptionUnspecified), LongArg(adLockReadOnly), LongArg(adOpenForwardOnly), connectionArg,
                   sourceArg},
                  nullptr);
        if (SUCCEEDED(hr)) FOpen = true;
        return hr;
    }

    HRESULT AtEnd(bool& atEnd) override {
        qmo::TVariant v;
        HRESULT hr = Call(FRecordSet.Get(), L"EOF", DISPATCH_PROPERTYGET, {}, v.Get());
        if (SUCCEEDED(hr)) hr = ::VariantChangeType(v.Get(), v.Get(), 0, VT_BOOL);
        atEnd = SUCCEEDED(hr) && v->boolVal != VARIANT_FALSE;
        return hr;
    }

    HRESULT ReadField(int index, VARIANT& value) override {
        qmo::TVariant fields, field;
        HRESULT hr = Call(FRecordSet.Get(), L"Fields", DISPATCH_PROPERTYGET, {}, fields.Get());
        if (SUCCEEDED(hr) && fields->vt != VT_DISPATCH) hr = E_UNEXPECTED;
        if (SUCCEEDED(hr))
            hr = Call(fields->pdispVal, L"Item", DISPATCH_METHOD | DISPATCH_PROPERTYGET, {LongArg(index)}, field.Get());
        if (SUCCEEDED(hr) && field->vt != VT_DISPATCH) hr = E_UNEXPECTED;
        if (SUCCEEDED(hr)) hr = Call(field->pdispVal, L"Value", DISPATCH_PROPERTYGET, {}, &value);
        return hr;
    }

    HRESULT MoveNext() override { return Call(FRecordSet.Get(), L"MoveNext", DISPATCH_METHOD, {}, nullptr); }

    void Close() override {
        if (FOpen) (void)Call(FRecordSet.Get(), L"Close", DISPATCH_METHOD, {}, nullptr);
        FOpen = false;
        FRecordSet.Reset();
    }

private:
    qmo::TComPtr<IDispatch> FRecordSet;
    bool FOpen = false;
};

} // namespace

std::unique_ptr<TIndexRecordSet> NewAdoRecordSet() { return std::make_unique<TAdoRecordSet>(); }
