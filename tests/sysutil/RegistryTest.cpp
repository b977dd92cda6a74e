/*
 * Tests the registry helpers on keys under HKEY_CURRENT_USER and HKEY_LOCAL_MACHINE: string round
 * trips, raw values of odd shape, deleting values and keys, the 32-bit view chosen through the
 * global UseRegistry32View and UseRegistry64View flags, and adding and removing a world entry in a
 * key's DACL. Every test starts and ends with the QuilmoTest trees deleted. The last test builds a
 * registry link to check that removing world access changes the link key itself, not its target.
 */
#include "sysutil/Registry.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace qmo;

using namespace sysutil_test;

// Declared here so a link key can be deleted as itself; a non-negative status means success.
extern "C" LONG NTAPI NtDeleteKey(HANDLE key);

namespace {

const wchar_t* const kKey = L"Software\\QuilmoTest\\Registry";

class RegistryTest : public ::testing::Test {
protected:
    // Clearing before each test stops keys left by an interrupted run from changing the results.
    void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuilmoTest"); }
    void TearDown() override {
        // The view flags outlive a test, so a test that stopped midway would otherwise leave the
        // next one in the 32-bit view.
        UseRegistry32View = UseRegistry64View = false;
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuilmoTest");
        // Machine keys are deleted in both views explicitly, because the 32-bit tests write below
        // the redirected location.
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            HKEY sw;
            if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_ALL_ACCESS | view, &sw) == ERROR_SUCCESS) {
                ::RegDeleteTreeW(sw, L"QuilmoTest");
                ::RegCloseKey(sw);
            }
        }
    }
    // Stores value "v" with exactly the given type and byte count, bypassing WriteRegString, so
    // damaged data can be set up. ASSERT_EQ here leaves only this helper on failure.
    static void WriteRaw(DWORD type, const void* data, DWORD size) {
        HKEY key;
        ASSERT_EQ(ERROR_SUCCESS,
                  ::RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
        ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(key, L"v", 0, type, static_cast<const BYTE*>(data), size));
        ::RegCloseKey(key);
    }
};

TEST_F(RegistryTest, StringRoundTripAndTypeCheck) {
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, kKey, L"name", L"value \u00e9"));
    std::wstring text;
    EXPECT_TRUE(ReadRegString(HKEY_CURRENT_USER, kKey, L"name", text));
    EXPECT_EQ(L"value \u00e9", text);

    // A missing value gives false, clears the text and leaves ERROR_FILE_NOT_FOUND as the last
    // error.
    EXPECT_FALSE(ReadRegString(HKEY_CURRENT_USER, kKey, L"missing", text));
    EXPECT_EQ(L"", text);
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
    EXPECT_FALSE(ReadRegString(HKEY_CURRENT_USER, L"Software\\QuilmoTest\\Nothing", L"name", text));
}

// Damaged or unusual stored data: never over-read, always a well-formed answer.
TEST_F(RegistryTest, OddShapedValuesReadSafely) {
    struct Case {
        DWORD type;
        std::vector<BYTE> bytes;
        bool ok;
        std::wstring text;
    };
    // The odd count {'a',0,'b',0,'c'} is five bytes; the trailing half character is dropped,
    // leaving "ab". With an embedded null, the text ends at the first null character.
    const Case cases[] = {
        {REG_SZ, {}, true, L""}, // zero bytes
        {REG_SZ, {0, 0}, true, L""}, // empty text
        {REG_SZ, {'a', 0, 'b', 0}, true, L"ab"}, // no terminator
        {REG_SZ, {'a', 0, 'b', 0, 'c'}, true, L"ab"}, // odd byte count
        {REG_SZ, {'a', 0, 0, 0, 'b', 0, 0, 0}, true, L"a"}, // embedded terminator
        {REG_EXPAND_SZ, {'a', 0, 0, 0}, false, L""}, // other type
        {REG_DWORD, {1, 0, 0, 0}, false, L""},
    };
    for (const Case& c : cases) {
        WriteRaw(c.type, c.bytes.data(), static_cast<DWORD>(c.bytes.size()));
        // Presetting "junk" shows that the text is overwritten even when the read fails.
        std::wstring text = L"junk";
        EXPECT_EQ(c.ok, ReadRegString(HKEY_CURRENT_USER, kKey, L"v", text)) << c.bytes.size();
        EXPECT_EQ(c.text, text);
    }
}

TEST_F(RegistryTest, DeleteValueAndKey) {
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, kKey, L"a", L"1"));
    EXPECT_TRUE(DeleteRegValue(HKEY_CURRENT_USER, kKey, L"a"));
    // A second delete of the same value finds nothing and gives false.
    EXPECT_FALSE(DeleteRegValue(HKEY_CURRENT_USER, kKey, L"a"));
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, kKey, L"b", L"2"));
    // This single-level name, which also does not exist, must give false rather than touch the
    // root.
    EXPECT_FALSE(DeleteRegKey(HKEY_CURRENT_USER, L"QuilmoTestNoBackslash"));
    EXPECT_TRUE(DeleteRegKey(HKEY_CURRENT_USER, kKey));
    std::wstring text;
    EXPECT_FALSE(ReadRegString(HKEY_CURRENT_USER, kKey, L"b", text));
}

TEST_F(RegistryTest, ThirtyTwoBitViewIsSeparate) {
    UseRegistry32View = true;
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, L"Software\\QuilmoTest", L"view", L"32"));
    std::wstring text;
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, L"Software\\QuilmoTest", L"view", text));
    EXPECT_EQ(L"32", text);
    // The write landed below the 32-bit view of the machine's Software key.
    HKEY key;
    // Opening the Wow6432Node path in the 64-bit view reaches the real location, which proves the
    // write was redirected.
    ASSERT_EQ(
        ERROR_SUCCESS,
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\QuilmoTest", 0, KEY_READ | KEY_WOW64_64KEY, &key));
    ::RegCloseKey(key);

    UseRegistry32View = false;
    // Without the flag, the read uses the native view, where the value was never written.
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, L"Software\\QuilmoTest", L"view", text));
    UseRegistry64View = true;
    UseRegistry32View = true; // the 64-bit flag wins
    EXPECT_FALSE(ReadRegString(HKEY_LOCAL_MACHINE, L"Software\\QuilmoTest", L"view", text));
}

TEST_F(RegistryTest, EveryoneAccessIsAddedToKey) {
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, kKey, L"a", L"1"));
    ASSERT_TRUE(SetRegKeyEveryoneAccess(HKEY_CURRENT_USER, kKey));
    HKEY key;
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, READ_CONTROL, &key));
    // 4096 bytes is taken to be enough for this key's descriptor; a larger one would fail the
    // assert.
    BYTE buffer[4096];
    DWORD size = sizeof(buffer);
    ASSERT_EQ(ERROR_SUCCESS, ::RegGetKeySecurity(key, DACL_SECURITY_INFORMATION, buffer, &size));
    ::RegCloseKey(key);
    BOOL present = FALSE, defaulted = FALSE;
    PACL acl = nullptr;
    ASSERT_TRUE(::GetSecurityDescriptorDacl(buffer, &present, &acl, &defaulted));
    ASSERT_TRUE(present && acl);
    SID_IDENTIFIER_AUTHORITY world = SECURITY_WORLD_SID_AUTHORITY;
    PSID everyone;
    // Builds the world SID (S-1-1-0) to compare each entry against.
    ASSERT_TRUE(::AllocateAndInitializeSid(&world, 1, SECURITY_WORLD_RID, 0, 0, 0, 0, 0, 0, 0, &everyone));
    bool found = false;
    for (DWORD i = 0; i < acl->AceCount; ++i) {
        ACCESS_ALLOWED_ACE* ace;
        if (::GetAce(acl, i, reinterpret_cast<void**>(&ace)) && ace->Header.AceType == ACCESS_ALLOWED_ACE_TYPE &&
            ::EqualSid(&ace->SidStart, everyone))
            found = true;
    }
    ::FreeSid(everyone);
    EXPECT_TRUE(found);
    // A key that does not exist cannot be given access and gives false.
    EXPECT_FALSE(SetRegKeyEveryoneAccess(HKEY_CURRENT_USER, L"Software\\QuilmoTest\\Missing"));
}

// Opens the key with only READ_CONTROL in the given view; returns empty when it cannot be opened,
// which callers check.
std::vector<TAce> KeyDacl(HKEY root, const wchar_t* path, REGSAM view) {
    qmo::TRegKey key;
    if (::RegOpenKeyExW(root, path, 0, READ_CONTROL | view, key.Put()) != ERROR_SUCCESS) return {};
    return DaclEntries(key.Get(), SE_REGISTRY_KEY);
}

// Only allow entries count; a deny entry for the world does not.
bool GrantsWorld(const std::vector<TAce>& entries) {
    for (const TAce& ace : entries)
        if (ace.Sid == L"S-1-1-0" && ace.Type == ACCESS_ALLOWED_ACE_TYPE) return true;
    return false;
}

// The world entry an earlier installation gave the key goes, in the thread's registry view; every
// other entry stays as it was, and so do the values.
TEST_F(RegistryTest, WorldAccessIsTakenOutAgain) {
    UseRegistry32View = true;
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kKey, L"a", L"1"));
    // The DACL is captured before world access is granted, so equality afterwards shows that
    // removal took out only the added entry.
    const std::vector<TAce> before = KeyDacl(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY);
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(SetRegKeyEveryoneAccess(HKEY_LOCAL_MACHINE, kKey));
    ASSERT_TRUE(GrantsWorld(KeyDacl(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY)));

    EXPECT_TRUE(RemoveRegKeyWorldAccess(HKEY_LOCAL_MACHINE, kKey));
    EXPECT_EQ(before, KeyDacl(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY));
    EXPECT_TRUE(RemoveRegKeyWorldAccess(HKEY_LOCAL_MACHINE, kKey)); // nothing left to take
    EXPECT_EQ(before, KeyDacl(HKEY_LOCAL_MACHINE, kKey, KEY_WOW64_32KEY));
    std::wstring text;
    EXPECT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kKey, L"a", text));
    EXPECT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, kKey, L"b", L"2"));

    // A missing key gives false and leaves ERROR_FILE_NOT_FOUND for the caller to read.
    EXPECT_FALSE(RemoveRegKeyWorldAccess(HKEY_LOCAL_MACHINE, L"Software\\QuilmoTest\\Missing"));
    EXPECT_EQ(static_cast<DWORD>(ERROR_FILE_NOT_FOUND), ::GetLastError());
}

// The user can make their key a registry link to a key of the machine; the elevated install then
// changes the link, never what it points at.
TEST_F(RegistryTest, WorldAccessRemovalDoesNotFollowALink) {
    const wchar_t* const target = L"Software\\QuilmoTest\\Target";
    const wchar_t* const link = L"Software\\QuilmoTest\\Link";
    // REG_OPTION_OPEN_LINK opens the link key itself instead of its target, so NtDeleteKey removes
    // only the link.
    auto removeLink = [link] {
        qmo::TRegKey key;
        return ::RegOpenKeyExW(HKEY_CURRENT_USER, link, REG_OPTION_OPEN_LINK, KEY_ALL_ACCESS, key.Put()) ==
            ERROR_SUCCESS &&
            NtDeleteKey(key.Get()) >= 0;
    };
    (void)removeLink(); // one left by an interrupted run
    ASSERT_TRUE(WriteRegString(HKEY_LOCAL_MACHINE, target, L"a", L"1"));
    ASSERT_TRUE(SetRegKeyEveryoneAccess(HKEY_LOCAL_MACHINE, target));
    {
        qmo::TRegKey key;
        ASSERT_EQ(ERROR_SUCCESS,
                  ::RegCreateKeyExW(HKEY_CURRENT_USER, link, 0, nullptr, REG_OPTION_CREATE_LINK, KEY_ALL_ACCESS,
                                    nullptr, key.Put(), nullptr));
        // The link value is a native registry path, stored without a terminating null (two bytes
        // per character).
        const std::wstring to = L"\\Registry\\Machine\\Software\\QuilmoTest\\Target";
        ASSERT_EQ(
            ERROR_SUCCESS,
            ::RegSetValueExW(key.Get(), L"SymbolicLinkValue", 0, REG_LINK, reinterpret_cast<const BYTE*>(to.c_str()),
                             static_cast<DWORD>(to.size() * sizeof(wchar_t))));
    }
    std::wstring text;
    // Confirms the link really resolves to the machine key before testing removal through it.
    ASSERT_TRUE(ReadRegString(HKEY_CURRENT_USER, link, L"a", text)) << "the link does not lead to the target";

    EXPECT_TRUE(RemoveRegKeyWorldAccess(HKEY_CURRENT_USER, link));
    // The target still grants the world, so the removal did not follow the link.
    EXPECT_TRUE(GrantsWorld(KeyDacl(HKEY_LOCAL_MACHINE, target, 0)));
    // Removed as a link, before the tree is cleaned up through it.
    EXPECT_TRUE(removeLink());
}

} // namespace
