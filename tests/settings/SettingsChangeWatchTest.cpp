// The settings' change watch against the real registry under Wine: a value written, the key
// deleted, and the key made while it was missing are each seen; nothing is seen while nothing
// changes. Wine delivers registry notifications asynchronously: each change is given a moment.
#include "settings/SettingsChangeWatch.h"

#include "settings/Settings.h"
#include "sysutil/Registry.h"

#include <gtest/gtest.h>

using namespace qmo;

namespace {

void Settle() { ::Sleep(200); }

void Write(const wchar_t* name, const wchar_t* value) {
    ASSERT_TRUE(WriteRegString(HKEY_CURRENT_USER, kSettingsKeyPath, name, value));
}

TEST(SettingsChangeWatchTest, SeesValuesAndTheKeyComingAndGoing) {
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath);
    TSettingsChangeWatch watch;
    EXPECT_TRUE(watch.Changed()); // never armed

    // The key is missing: its creation is a change.
    watch.Arm();
    Settle();
    EXPECT_FALSE(watch.Changed());
    Write(L"WEBSEARCH", L"1");
    Settle();
    EXPECT_TRUE(watch.Changed());

    // A value written.
    watch.Arm();
    Settle();
    EXPECT_FALSE(watch.Changed());
    Write(L"WEBSEARCH", L"0");
    Settle();
    EXPECT_TRUE(watch.Changed());

    // The key deleted.
    watch.Arm();
    Settle();
    EXPECT_FALSE(watch.Changed());
    ::RegDeleteTreeW(HKEY_CURRENT_USER, kSettingsKeyPath);
    Settle();
    EXPECT_TRUE(watch.Changed());
}

} // namespace
