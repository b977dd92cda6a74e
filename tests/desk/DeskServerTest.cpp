// The DLL as a COM server: registration, the class object, the unload counters, ShowBand and the
// global-atom request that makes a new band add itself to the taskbar.
#include "DeskTestSupport.h"
#include "TrayStandIn.h"

#include <gtest/gtest.h>

#include <olectl.h>
#include <shobjidl.h>

#include <functional>
#include <vector>

namespace {

// The band's class key under HKEY_CLASSES_ROOT; TearDown deletes its whole tree so a failed test
// leaves no registration behind.
const std::wstring kClassKey = std::wstring(L"CLSID\\") + kBandClsidText;
// The category key registration must create under Implemented Categories of the class key.
const wchar_t kDeskBandCategory[] = L"{00021492-0000-0000-C000-000000000046}";

class DeskServerTest : public ::testing::Test {
protected:
    // Global atoms are counted: every add raises the count and every delete lowers it, so deletion
    // repeats until GlobalFindAtomW no longer finds the name.
    void TearDown() override {
        ::RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey.c_str());
        while (const ATOM atom = ::GlobalFindAtomW(kBandClsidText)) ::GlobalDeleteAtom(atom);
    }

    qmo::TComInit FCom;
};

TEST_F(DeskServerTest, RegistersAndUnregistersTheClass) {
    TDeskDll dll;
    ASSERT_TRUE(dll.Get());
    // Quoted for the regsvr32 command line, in case the path has spaces.
    const std::wstring quoted = L"\"" + DeskDllPath() + L"\"";
    struct Way {
        const char* name;
        std::function<HRESULT()> reg, unreg;
    };
    const Way ways[] = {
        {"regsvr32", [&] { return HRESULT(RunAndWait(L"regsvr32.exe /s " + quoted)); },
         [&] { return HRESULT(RunAndWait(L"regsvr32.exe /u /s " + quoted)); }},
        {"exports", [&] { return dll.Call("DllRegisterServer"); }, [&] { return dll.Call("DllUnregisterServer"); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        ASSERT_EQ(S_OK, way.reg());
        // The class key's default value must be the expected display name.
        EXPECT_EQ(L"Corvelle", ReadString(HKEY_CLASSES_ROOT, kClassKey, nullptr));
        EXPECT_EQ(0,
                  _wcsicmp(DeskDllPath().c_str(),
                           ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", nullptr).c_str()));
        EXPECT_EQ(L"Apartment", ReadString(HKEY_CLASSES_ROOT, kClassKey + L"\\InprocServer32", L"ThreadingModel"));
        EXPECT_TRUE(KeyExists(HKEY_CLASSES_ROOT, kClassKey + L"\\Implemented Categories\\" + kDeskBandCategory));

        ASSERT_EQ(S_OK, way.unreg());
        // Unregistering must remove the whole class key, not only its values.
        EXPECT_FALSE(KeyExists(HKEY_CLASSES_ROOT, kClassKey));
    }
    // With both ways done nothing is registered, and a further unregister reports SELFREG_E_CLASS.
    EXPECT_EQ(SELFREG_E_CLASS, dll.Call("DllUnregisterServer"));
}

TEST_F(DeskServerTest, ClassObjectServesOnlyTheBandClass) {
    TDeskDll dll;
    auto* getClassObject = dll.Export<HRESULT STDAPICALLTYPE(REFCLSID, REFIID, void**)>("DllGetClassObject");
    ASSERT_TRUE(getClassObject);

    // A sentinel that shows whether the call wrote the out pointer: for an unknown class it must
    // stay untouched.
    void* untouched = reinterpret_cast<void*>(0x1234);
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, getClassObject(CLSID_ShellLink, IID_IClassFactory, &untouched));
    EXPECT_EQ(reinterpret_cast<void*>(0x1234), untouched);

    qmo::TComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, getClassObject(kBandClsid, IID_IUnknown, unknown.PutVoid()));
    void* none = reinterpret_cast<void*>(0x1234);
    // For the right class but an interface the class object lacks, the out pointer must instead be
    // set to null.
    EXPECT_EQ(E_NOINTERFACE, getClassObject(kBandClsid, __uuidof(IDeskBand), &none));
    EXPECT_EQ(nullptr, none);

    qmo::TComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, getClassObject(kBandClsid, IID_IClassFactory, factory.PutVoid()));
    // The object given as IUnknown must be the same class factory.
    EXPECT_TRUE(unknown.Query<IClassFactory>());

    qmo::TComPtr<IUnknown> band;
    // Any outer object is refused with CLASS_E_NOAGGREGATION, leaving the out pointer null.
    EXPECT_EQ(CLASS_E_NOAGGREGATION, factory->CreateInstance(unknown.Get(), IID_IUnknown, band.PutVoid()));
    EXPECT_FALSE(band);
    EXPECT_EQ(E_NOINTERFACE, factory->CreateInstance(nullptr, IID_IStream, band.PutVoid()));
    EXPECT_FALSE(band);
    EXPECT_EQ(S_OK, factory->CreateInstance(nullptr, __uuidof(IDeskBand), band.PutVoid()));
    // A band made through IDeskBand must also answer IDeskBand2.
    EXPECT_TRUE(band.Query<IDeskBand2>());
}

TEST_F(DeskServerTest, CanUnloadNowFollowsObjectsAndLocks) {
    TDeskDll dll;
    auto* getClassObject = dll.Export<HRESULT STDAPICALLTYPE(REFCLSID, REFIID, void**)>("DllGetClassObject");
    auto canUnload = [&] { return dll.Call("DllCanUnloadNow"); };
    // Before any object exists, the DLL may unload.
    ASSERT_EQ(S_OK, canUnload());

    qmo::TComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, getClassObject(kBandClsid, IID_IClassFactory, factory.PutVoid()));
    EXPECT_EQ(S_FALSE, canUnload()) << "a live class object keeps the DLL";
    qmo::TComPtr<IDeskBand2> band;
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, __uuidof(IDeskBand2), band.PutVoid()));
    // The server lock is taken while the band lives, so later steps can show each holder on its
    // own.
    EXPECT_EQ(S_OK, factory->LockServer(TRUE));
    factory.Reset();
    EXPECT_EQ(S_FALSE, canUnload());

    // The second reference keeps the band alive after the first pointer is reset.
    qmo::TComPtr<IPersistStream> second = band.Query<IPersistStream>();
    band.Reset();
    EXPECT_EQ(S_FALSE, canUnload()) << "a live band keeps the DLL";
    second.Reset();
    // Once both band pointers are released, only the lock from LockServer(TRUE) still holds the
    // DLL.
    EXPECT_EQ(S_FALSE, canUnload()) << "a server lock keeps the DLL";

    // A new class object is needed to drop the lock; releasing it too leaves nothing, so unloading
    // is allowed again.
    ASSERT_EQ(S_OK, getClassObject(kBandClsid, IID_IClassFactory, factory.PutVoid()));
    EXPECT_EQ(S_OK, factory->LockServer(FALSE));
    factory.Reset();
    EXPECT_EQ(S_OK, canUnload());
}

TEST_F(DeskServerTest, ShowBandThroughTheTrayDeskBandObject) {
    const std::wstring isShown = std::wstring(L"IsDeskBandShown ") + kBandClsidText;
    const std::wstring show = std::wstring(L"ShowDeskBand ") + kBandClsidText;
    struct Case {
        HRESULT changed, shown, showResult, expected;
        std::vector<std::wstring> calls;
    };
    const Case cases[] = {
        {S_OK, S_OK, S_OK, S_OK, {L"DeskBandRegistrationChanged", isShown}},
        {S_OK, S_FALSE, S_OK, S_OK, {L"DeskBandRegistrationChanged", isShown, show}},
        {S_OK, S_FALSE, E_FAIL, E_FAIL, {L"DeskBandRegistrationChanged", isShown, show}},
        {S_OK, E_ACCESSDENIED, S_OK, E_ACCESSDENIED, {L"DeskBandRegistrationChanged", isShown}},
        {E_FAIL, S_FALSE, S_OK, E_FAIL, {L"DeskBandRegistrationChanged"}},
    };
    TDeskDll dll;
    for (const Case& c : cases) {
        auto tray = qmo::TComPtr<TTrayStandIn>::Attach(new TTrayStandIn());
        tray->RegistrationChangedResult = c.changed;
        tray->IsShownResult = c.shown;
        tray->ShowResult = c.showResult;
        ASSERT_EQ(S_OK, tray->Register(true));
        EXPECT_EQ(c.expected, dll.Call("ShowBand"));
        EXPECT_EQ(c.calls, tray->Calls);
        // The tray path must leave no global atom behind.
        EXPECT_EQ(0, ::GlobalFindAtomW(kBandClsidText)) << "the tray object needs no note";
        tray->Revoke();
    }
}

// Without the tray deskband object (Windows before 8, and Wine) ShowBand leaves a global atom and
// has the shell create the band in-process; the new band sees the atom and adds itself.
TEST_F(DeskServerTest, ShowBandFallsBackToTheAtomAndSHLoadInProc) {
    TDeskDll dll;
    auto tray = qmo::TComPtr<TTrayStandIn>::Attach(new TTrayStandIn());
    // With false only the band-site class is registered, so the tray deskband object cannot be
    // created.
    ASSERT_EQ(S_OK, tray->Register(false));

    // Not registered: the shell cannot create the band, and the note stays for a later try.
    EXPECT_TRUE(FAILED(dll.Call("ShowBand")));
    // The atom holds the class text, the note the next band looks for.
    EXPECT_NE(0, ::GlobalFindAtomW(kBandClsidText));
    EXPECT_TRUE(tray->Calls.empty());

    ASSERT_EQ(S_OK, dll.Call("DllRegisterServer"));
    EXPECT_EQ(S_OK, dll.Call("ShowBand"));
    // The new band found the note and added itself to the band site exactly once.
    EXPECT_EQ(std::vector<std::wstring>{L"AddBand"}, tray->Calls);
    ASSERT_EQ(1u, tray->AddedBands.size());
    EXPECT_TRUE(QueryOf<IDeskBand2>(tray->AddedBands[0]));
    // Using the note deletes it; TearDown removes the registration this step created.
    EXPECT_EQ(0, ::GlobalFindAtomW(kBandClsidText));
    tray->Revoke();
}

TEST_F(DeskServerTest, AtomMakesThePrimaryInterfaceAddTheBandOnce) {
    TDeskDll dll;
    auto* getClassObject = dll.Export<HRESULT STDAPICALLTYPE(REFCLSID, REFIID, void**)>("DllGetClassObject");
    qmo::TComPtr<IClassFactory> factory;
    ASSERT_EQ(S_OK, getClassObject(kBandClsid, IID_IClassFactory, factory.PutVoid()));
    qmo::TComPtr<IPersistStream> band;
    // The band is created before the atom exists, so only later queries can see it.
    ASSERT_EQ(S_OK, factory->CreateInstance(nullptr, IID_IPersistStream, band.PutVoid()));
    auto tray = qmo::TComPtr<TTrayStandIn>::Attach(new TTrayStandIn());
    ASSERT_EQ(S_OK, tray->Register(false));

    ASSERT_NE(0, ::GlobalAddAtomW(kBandClsidText));
    EXPECT_TRUE(band.Query<IObjectWithSite>());
    EXPECT_TRUE(tray->Calls.empty()) << "only the primary interfaces look for the note";
    // The first query for IDeskBand finds the atom, calls AddBand and deletes the atom.
    EXPECT_TRUE(band.Query<IDeskBand>());
    EXPECT_EQ(std::vector<std::wstring>{L"AddBand"}, tray->Calls);
    EXPECT_EQ(0, ::GlobalFindAtomW(kBandClsidText));
    // With the atom gone, further queries of primary interfaces must not call AddBand again, so
    // the count stays 1.
    EXPECT_TRUE(band.Query<IUnknown>());
    EXPECT_TRUE(band.Query<IDeskBand2>());
    EXPECT_EQ(1u, tray->Calls.size());
    tray->Revoke();
}

} // namespace
