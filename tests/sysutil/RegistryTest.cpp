#include "sysutil/Registry.h"

#include <gtest/gtest.h>

namespace {

const wchar_t* const kKey = L"Software\\QuilmoTest\\Registry";

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override { ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuilmoTest"); }
    void TearDown() override {
        UseRegistry32View = UseRegistry64View = false;
        ::RegDeleteTreeW(HKEY_CURRENT_USER, L"Software\\QuilmoTest");
        for (REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
            HKEY sw;
            if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software", 0, KEY_ALL_ACCESS | view, &sw) == ERROR_SUCCESS) {
                ::RegDeleteTreeW(sw, L"QuilmoTest");
                ::RegCloseKey(sw);
            }
        }
    }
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
        std::wstring text = L"junk";
        EXPECT_EQ(c.ok, ReadRegString(HKEY_CURRENT_USER, kKey, L"v", text)) << c.bytes.size();
        EXPECT_EQ(c.text, text);
    }
}

TEST_F(RegistryTest, DeleteValueAndKey) {
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, kKey, L"a", L"1"));
    EXPECT_TRUE(DeleteRegValue(HKEY_CURRENT_USER, kKey, L"a"));
    EXPECT_FALSE(DeleteRegValue(HKEY_CURRENT_USER, kKey, L"a"));
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, kKey, L"b", L"2"));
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
    ASSERT_EQ(
        ERROR_SUCCESS,
        ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Wow6432Node\\QuilmoTest", 0, KEY_READ | KEY_WOW64_64KEY, &key));
    ::RegCloseKey(key);

    UseRegistry32View = false;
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
    EXPECT_FALSE(SetRegKeyEveryoneAccess(HKEY_CURRENT_USER, L"Software\\QuilmoTest\\Missing"));
}

} // namespace
