/*
 * Pins the exact HashString result for a handful of fixed strings, and checks that a true second
 * argument makes the hash ignore letter case while false keeps case significant.
 */
#include "settings/StringHash.h"

#include <gtest/gtest.h>

using namespace qmo;

namespace {

// The report service computes the same hashes: these values must never change.
TEST(StringHash, PinnedValues) {
    EXPECT_EQ(1, HashString(L"", false));
    EXPECT_EQ(-5921090835046362004LL, HashString(L"a", false));
    EXPECT_EQ(-6559063540672708326LL, HashString(L"abc", false));
    EXPECT_EQ(-1814522506306030337LL, HashString(L"Quilmo", false));
    EXPECT_EQ(-4924528809835526442LL, HashString(L"quilmo", false));
    EXPECT_EQ(8156014079045982120LL, HashString(L"\u00e9\xD83D\xDE00", false)); // UTF-8 bytes
}

TEST(StringHash, LowerCaseOption) {
    EXPECT_EQ(HashString(L"quilmo", false), HashString(L"Quilmo", true));
    EXPECT_EQ(HashString(L"QUILMO", true), HashString(L"quilmo", true));
    // The flag must really change the input: with false, "Quilmo" keeps its capital and so hashes
    // differently from its lowercased form.
    EXPECT_NE(HashString(L"Quilmo", false), HashString(L"Quilmo", true));
}

} // namespace
