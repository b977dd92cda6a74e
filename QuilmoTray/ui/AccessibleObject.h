// Base of the program's Active Accessibility objects: the IUnknown, IDispatch and IAccessible
// plumbing, so that an object only says how many children it has, what each looks like and what
// its default action does. Child id 0 (CHILDID_SELF) is the object itself, 1..ChildCount() its
// children; a child may be a simple element described by its parent or an object of its own.
//
// An object is created by the control it describes, which holds one reference and calls
// Disconnect() before it dies: from then on every method answers CO_E_OBJNOTCONNECTED, since a
// reader in another process may keep its proxy longer than the control lives. Methods run on the
// user-interface thread (COM calls from readers arrive through its message loop); none throws.
#pragma once

#include <windows.h>
#include <oleacc.h>

#include <atomic>
#include <memory>
#include <functional>
#include <string>

namespace qmo {

// MinGW's liboleacc resolves IID_IAccessible to an import thunk instead of the GUID, so a
// QueryInterface against it fails: the program uses its own copy.
extern const IID kIID_IAccessible;

struct TAccessibleInfo {
    std::wstring Name;
    std::wstring Value;
    std::wstring Description;
    std::wstring DefaultAction;
    long Role = ROLE_SYSTEM_CLIENT;
    long State = 0;
    RECT Location{}; // screen coordinates; empty: none
};

class TAccessibleObject : public IAccessible {
public:
    TAccessibleObject(const TAccessibleObject&) = delete;
    TAccessibleObject& operator=(const TAccessibleObject&) = delete;

    void Disconnect() noexcept { FConnected = false; }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    // IDispatch: no type information; readers use the vtable.
    HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo** info) override;
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) override;
    // IAccessible
    HRESULT STDMETHODCALLTYPE get_accParent(IDispatch** parent) override;
    HRESULT STDMETHODCALLTYPE get_accChildCount(long* count) override;
    HRESULT STDMETHODCALLTYPE get_accChild(VARIANT child, IDispatch** out) override;
    HRESULT STDMETHODCALLTYPE get_accName(VARIANT child, BSTR* name) override;
    HRESULT STDMETHODCALLTYPE get_accValue(VARIANT child, BSTR* value) override;
    HRESULT STDMETHODCALLTYPE get_accDescription(VARIANT child, BSTR* description) override;
    HRESULT STDMETHODCALLTYPE get_accRole(VARIANT child, VARIANT* role) override;
    HRESULT STDMETHODCALLTYPE get_accState(VARIANT child, VARIANT* state) override;
    HRESULT STDMETHODCALLTYPE get_accHelp(VARIANT child, BSTR* help) override;
    HRESULT STDMETHODCALLTYPE get_accHelpTopic(BSTR* file, VARIANT child, long* topic) override;
    HRESULT STDMETHODCALLTYPE get_accKeyboardShortcut(VARIANT child, BSTR* shortcut) override;
    HRESULT STDMETHODCALLTYPE get_accFocus(VARIANT* child) override;
    HRESULT STDMETHODCALLTYPE get_accSelection(VARIANT* children) override;
    HRESULT STDMETHODCALLTYPE get_accDefaultAction(VARIANT child, BSTR* action) override;
    HRESULT STDMETHODCALLTYPE accSelect(long flags, VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accLocation(long* left, long* top, long* width, long* height, VARIANT child) override;
    HRESULT STDMETHODCALLTYPE accNavigate(long direction, VARIANT start, VARIANT* end) override;
    HRESULT STDMETHODCALLTYPE accHitTest(long x, long y, VARIANT* child) override;
    HRESULT STDMETHODCALLTYPE accDoDefaultAction(VARIANT child) override;
    HRESULT STDMETHODCALLTYPE put_accName(VARIANT child, BSTR name) override;
    HRESULT STDMETHODCALLTYPE put_accValue(VARIANT child, BSTR value) override;

protected:
    // `where` names the object in trace lines of failures caught at its COM boundary.
    explicit TAccessibleObject(const wchar_t* where) : FWhere(where) {}
    virtual ~TAccessibleObject() = default;

    [[nodiscard]] virtual long ChildCount() = 0;
    // A child that is an object of its own: a new reference, or null for a simple element.
    [[nodiscard]] virtual IDispatch* ChildObject(long) { return nullptr; }
    // False for an id that names nothing (any more).
    [[nodiscard]] virtual bool Describe(long id, TAccessibleInfo& info) = 0;
    // Does what the element's default action says; false when it has none. Readers wait for the
    // call, so anything that may take long or open a modal loop is started later (RunSoon).
    [[nodiscard]] virtual bool DoDefaultAction(long) { return false; }
    // A new reference to the parent object, or null.
    [[nodiscard]] virtual IDispatch* ParentObject() { return nullptr; }
    // The child with the keyboard focus: -1 none, 0 the object itself.
    [[nodiscard]] virtual long FocusedChild() { return -1; }
    // The selected child: -1 none.
    [[nodiscard]] virtual long SelectedChild() { return -1; }

private:
    template <typename F>
    HRESULT Guard(F&& body) noexcept;
    [[nodiscard]] HRESULT Resolve(const VARIANT& child, long& id) noexcept;
    // A text or number of the info, or what the child's own object answers for `forward`.
    using TTextGetter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, BSTR*);
    using TNumberGetter = HRESULT (STDMETHODCALLTYPE IAccessible::*)(VARIANT, VARIANT*);
    HRESULT Text(const VARIANT& child, std::wstring TAccessibleInfo::*field, TTextGetter forward, BSTR* out);
    HRESULT Number(const VARIANT& child, long TAccessibleInfo::*field, TNumberGetter forward, VARIANT* out);

    std::atomic<ULONG> FRefs{1};
    bool FConnected = true;
    const wchar_t* FWhere;
};

// Runs fn on this (user-interface) thread once the current message and its callers are done,
// through a thread timer; a default action that opens a menu or closes a window must not run
// inside the reader's call.
void RunSoon(std::function<void()> fn);

// The answer to WM_GETOBJECT for OBJID_CLIENT with `object`; 0 for other object ids (the caller
// then lets the default handler answer).
[[nodiscard]] LRESULT AnswerGetObject(WPARAM wParam, LPARAM lParam, IAccessible* object);

// The client object of a window as a new reference (through the window's WM_GETOBJECT), or null.
[[nodiscard]] IDispatch* ClientObjectOf(HWND window);

// Tells readers about an element of a window's client object (NotifyWinEvent with OBJID_CLIENT).
void NotifyAccessible(DWORD event, HWND window, long childId);

} // namespace qmo
