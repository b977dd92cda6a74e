/*
 * Checks IsSafeArchiveEntryName against a table of cabinet entry names, each paired with whether
 * it must be accepted as staying inside the extraction folder.
 */
#include "archive/ArchivePath.h"

#include <gtest/gtest.h>

using namespace qmo;

namespace {

TEST(ArchivePath, OnlyNamesThatStayInsideTheFolder) {
    struct Case {
        const wchar_t* name;
        bool safe;
    };
    // Dots that are only part of a name, as in "..a.txt" or "sub\..a\b", pass. These all fail: a
    // component made only of dots, or of dots and spaces, an empty or trailing component, a
    // leading separator, a drive or stream colon, and a control character.
    const Case cases[] = {
        {L"a.txt", true},
        {L"sub\\a.txt", true},
        {L"sub/deeper/a.txt", true},
        {L"..a.txt", true},
        {L"a..txt", true},
        {L"sub\\..a\\b", true},
        {L"a b.txt", true},
        {L"", false},
        {L"..\\evil.txt", false},
        {L"../evil.txt", false},
        {L"sub\\..\\..\\evil.txt", false},
        {L"sub\\..", false},
        {L"..", false},
        {L"...\\x", false},
        {L"sub\\. .\\x", false},
        {L".\\x", false},
        {L"\\evil.txt", false},
        {L"/evil.txt", false},
        {L"\\\\server\\share\\x", false},
        {L"C:\\evil.txt", false},
        {L"C:evil.txt", false},
        {L"a.txt:stream", false},
        {L"sub\\", false},
        {L"a\x01.txt", false},
    };
    // The streamed name shows which row of the table failed.
    for (const auto& c : cases) EXPECT_EQ(c.safe, IsSafeArchiveEntryName(c.name)) << c.name;
}

} // namespace
