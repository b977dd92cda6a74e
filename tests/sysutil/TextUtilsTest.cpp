// The kinds of text handling the program depends on, each against the one it is easily mistaken for.
#include "sysutil/TextUtils.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <string_view>

using namespace qmo;

namespace {

TEST(TextUtilsTest, TrimsBlanksAndControlCharactersOnly) {
    const struct {
        std::wstring_view text, trimmed;
    } wide[] = {
        {L"", L""},
        {std::wstring_view(), L""},
        {L" \t\r\n", L""},
        {std::wstring_view(L"\0\x01 a b \x1f\r\n", 10), L"a b"},
        {L"\u00a0a\u3000", L"\u00a0a\u3000"}, // white space above the blank stays
    };
    for (const auto& c : wide) EXPECT_EQ(std::wstring(c.trimmed), TrimBlanks(c.text)) << std::wstring(c.text);

    const struct {
        std::string_view text, trimmed;
    } narrow[] = {
        {"", ""},
        {"\r\n 1 \t", "1"},
        {"\xa0"
         "1\x7f",
         "\xa0"
         "1\x7f"}, // bytes above 0x7F are not negative blanks
    };
    for (const auto& c : narrow) EXPECT_EQ(std::string(c.trimmed), TrimBlanks(c.text)) << std::string(c.text);
}

TEST(TextUtilsTest, ConvertsInTheCodePageItNames) {
    for (std::string_view empty : {std::string_view(), std::string_view("")}) {
        EXPECT_EQ(L"", AnsiToWide(empty));
        EXPECT_EQ(L"", Utf8ToWide(empty));
        EXPECT_EQ(L"", Latin1ToWide(empty));
    }
    EXPECT_EQ("", WideToAnsi(std::wstring_view()));
    EXPECT_EQ("", WideToUtf8(L""));

    EXPECT_EQ(L"caf\u00e9", Utf8ToWide("caf\xc3\xa9"));
    EXPECT_EQ("caf\xc3\xa9", WideToUtf8(L"caf\u00e9"));
    EXPECT_EQ(L"\x80\xff", Latin1ToWide("\x80\xff"));
    if (GetACP() != 1252) GTEST_SKIP() << "the ANSI cases are those of code page 1252";
    const struct {
        std::string_view ansi;
        std::wstring_view wide;
    } ansi[] = {
        {"caf\xe9", L"caf\u00e9"},
        {"\x80", L"\u20ac"}, // where ANSI and Latin-1 differ
        {"\xc3\xa9", L"\u00c3\u00a9"}, // UTF-8 bytes are not read as UTF-8
        {std::string_view("a\0b", 3), std::wstring_view(L"a\0b", 3)},
    };
    for (const auto& c : ansi) {
        EXPECT_EQ(std::wstring(c.wide), AnsiToWide(c.ansi));
        EXPECT_EQ(std::string(c.ansi), WideToAnsi(c.wide));
    }
    EXPECT_EQ("?", WideToAnsi(L"\u4e2d")); // no ANSI form: the default character
}

TEST(TextUtilsTest, FoldsCaseAsNamed) {
    EXPECT_EQ(L"abc \u00c4\u00e4", LowerAsciiLetters(L"ABC \u00c4\u00e4"));
    EXPECT_EQ(L"ABC \u00c4\u00e4", UpperAsciiLetters(L"abc \u00c4\u00e4"));
    EXPECT_EQ(L"abc \u00e4\u00e4", LowerAllLetters(L"ABC \u00c4\u00e4"));
    EXPECT_EQ(L"ABC \u00c4\u00c4", UpperAllLetters(L"abc \u00c4\u00e4"));
    EXPECT_EQ(L"", LowerAllLetters(L""));
    EXPECT_EQ(L"", UpperAllLetters(L""));
}

TEST(TextUtilsTest, OrdinalAndLocaleComparisons) {
    const struct {
        std::wstring_view a, b;
        bool ordinal, locale;
    } cases[] = {
        {L"", L"", true, true},
        {std::wstring_view(), L"", true, true},
        {L"Setup.EXE", L"setup.exe", true, true},
        {L"\u00c4RGER", L"\u00e4rger", true, true},
        {L"a", L"b", false, false},
        {L"setup.exe", L"setup.ex", false, false},
        {L"\u00e9", L"e\u0301", false, true}, // composed and decomposed
        {L"stra\u00dfe", L"STRASSE", false, true}, // sharp s sorts as "ss"
        {L"ab", L"a\u00adb", false, true}, // a soft hyphen is ignorable
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.ordinal, SameTextOrdinal(c.a, c.b)) << std::wstring(c.a) + L" / " + std::wstring(c.b);
        EXPECT_EQ(c.locale, SameTextLocale(c.a, c.b)) << std::wstring(c.a) + L" / " + std::wstring(c.b);
        EXPECT_EQ(c.locale, CompareTextLocale(c.a, c.b) == 0) << std::wstring(c.a) + L" / " + std::wstring(c.b);
    }
    // Case does not decide the order, and punctuation sorts before letters.
    EXPECT_LT(CompareTextLocale(L"apple", L"Banana"), 0);
    EXPECT_GT(CompareTextLocale(L"Banana", L"apple"), 0);
    EXPECT_LT(CompareTextLocale(L"_", L"a"), 0);
}

} // namespace
