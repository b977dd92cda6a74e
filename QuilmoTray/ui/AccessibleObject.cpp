/*
 * Implements IAccessible for a control whose content is described by ChildCount, ChildObject,
 * Describe, FocusedChild, SelectedChild and DoDefaultAction. Each method first checks and clears
 * its out parameter, then runs its body through Guard, which refuses work once FConnected is false
 * and turns any exception into E_FAIL. A child id is checked by Resolve, where 0 is the object
 * itself and 1 through ChildCount are its children. A child with an accessible object of its own
 * gets the question forwarded, asked about its CHILDID_SELF; any other id is answered from the
 * TAccessibleInfo that Describe fills. The helpers below defer work to the message loop and bridge
 * WM_GETOBJECT, AccessibleObjectFromWindow and NotifyWinEvent.
 */
#include "ui/AccessibleObject.h"

#include "sysutil/Trace.h"
#include "UniqueHandle.h"

#include <map>
#include <memory>

namespace qmo {

// {618736E0-3C3D-11CF-810C-00AA00389B71}
const IID kIID_IAccessible = {0x618736e0, 0x3c3d, 0x11cf, {0x81, 0x0c, 0x00, 0xaa, 0x00, 0x38, 0x9b, 0x71}};

namespace {

// The explicit length keeps embedded nulls; a null result on allocation failure is reported by
// Text as E_OUTOFMEMORY.
BSTR ToBstr(const std::wstring& text) { return ::SysAllocStringLen(text.data(), static_cast<UINT>(text.size())); }

// Zero or negative width or height counts as empty, e.g. {10,10,10,30}; accLocation then answers
// S_FALSE.
bool IsEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// A full child answers for itself, as its own CHILDID_SELF.
VARIANT Self() {
    VARIANT v;
    ::VariantInit(&v);
    // A VT_I4 variant holds no resource, so returning it by value and dropping it without
    // VariantClear leaks nothing.
    v.vt = VT_I4;
    v.lVal = CHILDID_SELF;
    return v;
}

} // namespace

// Every IAccessible body runs through here; being noexcept, no exception crosses the COM boundary,
// and a caught one is traced with FWhere.
template <typename F>
HRESULT TAccessibleObject::Guard(F&& body) noexcept {
    if (!FConnected) return CO_E_OBJNOTCONNECTED;
    try {
        return body();
    } catch (...) {
        TraceCaughtAt(FWhere);
        return E_FAIL;
    }
}

// Only VT_I4 is accepted. With ChildCount 3, ids 0 to 3 pass, while -1 and 4 give E_INVALIDARG.
HRESULT TAccessibleObject::Resolve(const VARIANT& child, long& id) noexcept {
    if (child.vt != VT_I4) return E_INVALIDARG;
    id = child.lVal;
    if (id < 0 || id > ChildCount()) return E_INVALIDARG;
    return S_OK;
}

// ---- IUnknown / IDispatch ----------------------------------------------------------------------

HRESULT TAccessibleObject::QueryInterface(REFIID iid, void** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown, IDispatch and IAccessible all get the same pointer, so identity comparisons
    // through IUnknown hold; the AddRef is the caller's reference.
    if (iid == IID_IUnknown || iid == IID_IDispatch || iid == kIID_IAccessible) {
        *out = static_cast<IAccessible*>(this);
        AddRef();
        return S_OK;
    }
    return E_NOINTERFACE;
}

ULONG TAccessibleObject::AddRef() { return ++FRefs; }

ULONG TAccessibleObject::Release() {
    // The count is copied before a possible delete, since the member is gone afterwards.
    const ULONG refs = --FRefs;
    if (refs == 0) delete this;
    return refs;
}

// No type information is offered, so the IDispatch late-binding calls below answer E_NOTIMPL.
HRESULT TAccessibleObject::GetTypeInfoCount(UINT* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT TAccessibleObject::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT TAccessibleObject::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

HRESULT TAccessibleObject::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    return E_NOTIMPL;
}

// ---- IAccessible -------------------------------------------------------------------------------

HRESULT TAccessibleObject::get_accParent(IDispatch** parent) {
    if (!parent) return E_POINTER;
    *parent = nullptr;
    // The out pointer was nulled before Guard, so a disconnected object or an exception leaves it
    // null; S_FALSE means there is no parent.
    return Guard([&] {
        *parent = ParentObject();
        return *parent ? S_OK : S_FALSE;
    });
}

HRESULT TAccessibleObject::get_accChildCount(long* count) {
    if (!count) return E_POINTER;
    *count = 0;
    return Guard([&] {
        *count = ChildCount();
        return S_OK;
    });
}

HRESULT TAccessibleObject::get_accChild(VARIANT child, IDispatch** out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guard([&] {
        long id = 0;
        if (HRESULT hr = Resolve(child, id); FAILED(hr)) return hr;
        // For the object itself this returns this with a reference for the caller.
        if (id == CHILDID_SELF) {
            AddRef();
            *out = static_cast<IAccessible*>(this);
            return S_OK;
        }
        *out = ChildObject(id);
        return *out ? S_OK : S_FALSE;
    });
}

// Serves the four text getters: `field` picks the string of TAccessibleInfo and `forward` the
// matching IAccessible method used for a child with its own object.
HRESULT TAccessibleObject::Text(const VARIANT& child, std::wstring TAccessibleInfo::*field, TTextGetter forward,
                                BSTR* out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    return Guard([&]() -> HRESULT {
        long id = 0;
        if (HRESULT hr = Resolve(child, id); FAILED(hr)) return hr;
        if (id != CHILDID_SELF) {
            if (qmo::TComPtr<IDispatch> full = qmo::TComPtr<IDispatch>::Attach(ChildObject(id))) {
                auto accessible = full.Query<IAccessible>(kIID_IAccessible);
                // A child object without IAccessible fails here rather than falling back to
                // Describe.
                if (!accessible) return E_FAIL;
                return (accessible.Get()->*forward)(Self(), out);
            }
        }
        TAccessibleInfo info;
        if (!Describe(id, info)) return E_INVALIDARG;
        const std::wstring& text = info.*field;
        // An empty string answers S_FALSE with a null BSTR.
        if (text.empty()) return S_FALSE;
        *out = ToBstr(text);
        return *out ? S_OK : E_OUTOFMEMORY;
    });
}

// Serves role and state the same way; a child object that does not answer IAccessible falls
// through to Describe, and the result is always VT_I4.
HRESULT TAccessibleObject::Number(const VARIANT& child, long TAccessibleInfo::*field, TNumberGetter forward,
                                  VARIANT* out) {
    if (!out) return E_POINTER;
    ::VariantInit(out);
    return Guard([&]() -> HRESULT {
        long id = 0;
        if (HRESULT hr = Resolve(child, id); FAILED(hr)) return hr;
        if (id != CHILDID_SELF)
            if (qmo::TComPtr<IDispatch> full = qmo::TComPtr<IDispatch>::Attach(ChildObject(id)))
                if (auto accessible = full.Query<IAccessible>(kIID_IAccessible))
                    return (accessible.Get()->*forward)(Self(), out);
        TAccessibleInfo info;
        if (!Describe(id, info)) return E_INVALIDARG;
        out->vt = VT_I4;
        out->lVal = info.*field;
        return S_OK;
    });
}

HRESULT TAccessibleObject::get_accName(VARIANT child, BSTR* name) {
    return Text(child, &TAccessibleInfo::Name, &IAccessible::get_accName, name);
}

HRESULT TAccessibleObject::get_accValue(VARIANT child, BSTR* value) {
    return Text(child, &TAccessibleInfo::Value, &IAccessible::get_accValue, value);
}

HRESULT TAccessibleObject::get_accDescription(VARIANT child, BSTR* description) {
    return Text(child, &TAccessibleInfo::Description, &IAccessible::get_accDescription, description);
}

HRESULT TAccessibleObject::get_accDefaultAction(VARIANT child, BSTR* action) {
    return Text(child, &TAccessibleInfo::DefaultAction, &IAccessible::get_accDefaultAction, action);
}

HRESULT TAccessibleObject::get_accRole(VARIANT child, VARIANT* role) {
    return Number(child, &TAccessibleInfo::Role, &IAccessible::get_accRole, role);
}

HRESULT TAccessibleObject::get_accState(VARIANT child, VARIANT* state) {
    return Number(child, &TAccessibleInfo::State, &IAccessible::get_accState, state);
}

// Help, help topics and shortcuts are never offered: S_FALSE with cleared outputs while connected.
HRESULT TAccessibleObject::get_accHelp(VARIANT, BSTR* help) {
    if (help) *help = nullptr;
    return FConnected ? S_FALSE : CO_E_OBJNOTCONNECTED;
}

HRESULT TAccessibleObject::get_accHelpTopic(BSTR* file, VARIANT, long* topic) {
    if (file) *file = nullptr;
    if (topic) *topic = 0;
    return FConnected ? S_FALSE : CO_E_OBJNOTCONNECTED;
}

HRESULT TAccessibleObject::get_accKeyboardShortcut(VARIANT, BSTR* shortcut) {
    if (shortcut) *shortcut = nullptr;
    return FConnected ? S_FALSE : CO_E_OBJNOTCONNECTED;
}

HRESULT TAccessibleObject::get_accFocus(VARIANT* child) {
    if (!child) return E_POINTER;
    ::VariantInit(child);
    return Guard([&]() -> HRESULT {
        // Negative means nothing has the focus; 0 is the object itself; a positive id is reported
        // as the child's own object when it has one, otherwise as the id.
        const long id = FocusedChild();
        if (id < 0) return S_FALSE;
        if (id > 0)
            if (IDispatch* full = ChildObject(id)) {
                child->vt = VT_DISPATCH;
                child->pdispVal = full;
                return S_OK;
            }
        child->vt = VT_I4;
        child->lVal = id;
        return S_OK;
    });
}

HRESULT TAccessibleObject::get_accSelection(VARIANT* children) {
    if (!children) return E_POINTER;
    ::VariantInit(children);
    return Guard([&]() -> HRESULT {
        const long id = SelectedChild();
        // At most one selected child is reported, always as a VT_I4 id; 0 or less gives S_FALSE,
        // so the object itself never counts as selected.
        if (id <= 0) return S_FALSE;
        children->vt = VT_I4;
        children->lVal = id;
        return S_OK;
    });
}

HRESULT TAccessibleObject::accSelect(long, VARIANT) {
    // DISP_E_MEMBERNOTFOUND tells the client that selecting is not supported.
    return FConnected ? DISP_E_MEMBERNOTFOUND : CO_E_OBJNOTCONNECTED;
}

// Converts the rect to position and size: {10,20,110,50} gives left 10, top 20, width 100, height
// 30. An empty rect leaves all four at 0 with S_FALSE.
HRESULT TAccessibleObject::accLocation(long* left, long* top, long* width, long* height, VARIANT child) {
    if (!left || !top || !width || !height) return E_POINTER;
    *left = *top = *width = *height = 0;
    return Guard([&]() -> HRESULT {
        long id = 0;
        if (HRESULT hr = Resolve(child, id); FAILED(hr)) return hr;
        if (id != CHILDID_SELF)
            if (qmo::TComPtr<IDispatch> full = qmo::TComPtr<IDispatch>::Attach(ChildObject(id)))
                if (auto accessible = full.Query<IAccessible>(kIID_IAccessible))
                    return accessible->accLocation(left, top, width, height, Self());
        TAccessibleInfo info;
        if (!Describe(id, info)) return E_INVALIDARG;
        if (IsEmpty(info.Location)) return S_FALSE;
        *left = info.Location.left;
        *top = info.Location.top;
        *width = info.Location.right - info.Location.left;
        *height = info.Location.bottom - info.Location.top;
        return S_OK;
    });
}

HRESULT TAccessibleObject::accNavigate(long direction, VARIANT start, VARIANT* end) {
    if (!end) return E_POINTER;
    ::VariantInit(end);
    return Guard([&]() -> HRESULT {
        long id = 0;
        if (HRESULT hr = Resolve(start, id); FAILED(hr)) return hr;
        const long count = ChildCount();
        long target = 0;
        // The children form one list, so up and down act like previous and next. With 3 children,
        // next from 2 gives 3, next from 3 or from the object itself gives 0, and previous from 1
        // gives 0; any 0 ends as S_FALSE, as does last child with no children.
        switch (direction) {
        case NAVDIR_FIRSTCHILD:
            if (id != CHILDID_SELF) return E_INVALIDARG;
            target = count > 0 ? 1 : 0;
            break;
        case NAVDIR_LASTCHILD:
            if (id != CHILDID_SELF) return E_INVALIDARG;
            target = count;
            break;
        case NAVDIR_NEXT:
        case NAVDIR_DOWN:
            target = id > 0 && id < count ? id + 1 : 0;
            break;
        case NAVDIR_PREVIOUS:
        case NAVDIR_UP:
            target = id > 1 ? id - 1 : 0;
            break;
        default:
            return DISP_E_MEMBERNOTFOUND;
        }
        if (target <= 0) return S_FALSE;
        // The result is the child's own object when it has one, else its id.
        if (IDispatch* full = ChildObject(target)) {
            end->vt = VT_DISPATCH;
            end->pdispVal = full;
            return S_OK;
        }
        end->vt = VT_I4;
        end->lVal = target;
        return S_OK;
    });
}

HRESULT TAccessibleObject::accHitTest(long x, long y, VARIANT* child) {
    if (!child) return E_POINTER;
    ::VariantInit(child);
    return Guard([&]() -> HRESULT {
        const POINT pt{x, y};
        TAccessibleInfo self;
        // A point outside the object's own Location is not ours (S_FALSE, VT_EMPTY); PtInRect
        // excludes the right and bottom edges.
        if (!Describe(CHILDID_SELF, self) || !::PtInRect(&self.Location, pt)) return S_FALSE;
        const long count = ChildCount();
        // Children are tried from 1 upward and the first visible one containing the point wins; a
        // point inside the object but on no child answers CHILDID_SELF.
        for (long id = 1; id <= count; ++id) {
            RECT r{};
            IDispatch* full = ChildObject(id);
            if (full) {
                qmo::TComPtr<IDispatch> owner = qmo::TComPtr<IDispatch>::Attach(full);
                auto accessible = owner.Query<IAccessible>(kIID_IAccessible);
                long l = 0, t = 0, w = 0, h = 0;
                // A child object that cannot give its location is skipped; `owner` releases its
                // reference on continue.
                if (!accessible || accessible->accLocation(&l, &t, &w, &h, Self()) != S_OK) continue;
                VARIANT state;
                if (SUCCEEDED(accessible->get_accState(Self(), &state)) && state.vt == VT_I4 &&
                    (state.lVal & STATE_SYSTEM_INVISIBLE))
                    continue;
                r = {l, t, l + w, t + h};
                if (::PtInRect(&r, pt)) {
                    child->vt = VT_DISPATCH;
                    // Detach hands the reference to the caller.
                    child->pdispVal = owner.Detach();
                    return S_OK;
                }
                continue;
            }
            TAccessibleInfo info;
            if (!Describe(id, info) || (info.State & STATE_SYSTEM_INVISIBLE)) continue;
            if (::PtInRect(&info.Location, pt)) {
                child->vt = VT_I4;
                child->lVal = id;
                return S_OK;
            }
        }
        child->vt = VT_I4;
        child->lVal = CHILDID_SELF;
        return S_OK;
    });
}

HRESULT TAccessibleObject::accDoDefaultAction(VARIANT child) {
    return Guard([&]() -> HRESULT {
        long id = 0;
        if (HRESULT hr = Resolve(child, id); FAILED(hr)) return hr;
        if (id != CHILDID_SELF)
            if (qmo::TComPtr<IDispatch> full = qmo::TComPtr<IDispatch>::Attach(ChildObject(id)))
                if (auto accessible = full.Query<IAccessible>(kIID_IAccessible))
                    return accessible->accDoDefaultAction(Self());
        // False from DoDefaultAction means there is no default action, reported as
        // DISP_E_MEMBERNOTFOUND.
        return DoDefaultAction(id) ? S_OK : DISP_E_MEMBERNOTFOUND;
    });
}

// Name and value are read-only.
HRESULT TAccessibleObject::put_accName(VARIANT, BSTR) { return FConnected ? E_NOTIMPL : CO_E_OBJNOTCONNECTED; }

HRESULT TAccessibleObject::put_accValue(VARIANT, BSTR) { return FConnected ? E_NOTIMPL : CO_E_OBJNOTCONNECTED; }

// ---- helpers -----------------------------------------------------------------------------------

namespace {

// Pending actions by timer id; user-interface thread only.
std::map<UINT_PTR, std::function<void()>>& PendingActions() {
    // Keyed by the id SetTimer returned, which is unique among the thread's live timers.
    static std::map<UINT_PTR, std::function<void()>> actions;
    return actions;
}

void CALLBACK RunPendingAction(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    auto& actions = PendingActions();
    auto it = actions.find(id);
    if (it == actions.end()) return;
    // Moved out and erased before the call, so the entry is gone even when fn throws and a second
    // tick for the id finds nothing.
    std::function<void()> fn = std::move(it->second);
    actions.erase(it);
    try {
        if (fn) fn();
    } catch (...) {
        TraceCaught();
    }
}

} // namespace

void RunSoon(std::function<void()> fn) {
    // A thread timer (no window) with no delay: fn runs from this thread's message loop once the
    // current message is handled. On failure fn is dropped and only the error is traced.
    const UINT_PTR id = ::SetTimer(nullptr, 0, 0, &RunPendingAction);
    if (id == 0) {
        TraceError(::GetLastError());
        return;
    }
    PendingActions()[id] = std::move(fn);
}

LRESULT AnswerGetObject(WPARAM wParam, LPARAM lParam, IAccessible* object) {
    // The cast makes the negative OBJID values comparable; only the client object is answered.
    if (!object || static_cast<LONG>(lParam) != OBJID_CLIENT) return 0;
    const LRESULT result = ::LresultFromObject(kIID_IAccessible, wParam, object);
    // A failing LresultFromObject gives a negative HRESULT; 0 lets the system supply its default
    // object instead.
    return result < 0 ? 0 : result;
}

// The client-area object of `window` as a reference the caller owns, or null for a null window or
// a failure.
IDispatch* ClientObjectOf(HWND window) {
    if (!window) return nullptr;
    IDispatch* object = nullptr;
    if (FAILED(::AccessibleObjectFromWindow(window, static_cast<DWORD>(OBJID_CLIENT), IID_IDispatch,
                                            reinterpret_cast<void**>(&object))))
        return nullptr;
    return object;
}

void NotifyAccessible(DWORD event, HWND window, long childId) {
    // Raises the event for the client object; a null window is ignored.
    if (window) ::NotifyWinEvent(event, window, OBJID_CLIENT, childId);
}

} // namespace qmo
