#include "reports/CryptURL.h"

#include <gtest/gtest.h>

using namespace qmo;

namespace {

// Also decoded by report_decode_check.py: the program and the decoder agree on the table.
const wchar_t kGolden[] =
    L"X1C6V_gJLkKSyuflcvtkGqjJfk3ZTNnoVuPjSi-hf64EJyjjhshPY4tC9TvDhn_ZPbZNz343ZXgcmuulB65FLkiSayfRoO9G"
    L"fcY92tD6agQ5pLbK2w@@";

TCryptURL GoldenPairs() {
    TCryptURL c(true);
    c.AddParam(L"uid", L"{12345678-ABCD}");
    c.AddParam(L"ver", L"1.0.0.0");
    c.AddParam(L"note", L"line1\r\nline2\tend \u00e9");
    return c;
}

TEST(CryptURL, ChecksumOfTheExample) {
    EXPECT_EQ(153u, TCryptURL::Checksum(L"\rA\tB"));
    EXPECT_EQ(0u, TCryptURL::Checksum(L""));
    // Only the low byte of a character counts.
    EXPECT_EQ(0x41u, TCryptURL::Checksum(L"\u0141"));
    // Folded whenever the sum passes 65535: 258 * 255 = 65790 -> 65790 - 65535 = 255 after the
    // 258th byte, then 255 more.
    EXPECT_EQ(510u, TCryptURL::Checksum(std::wstring(259, L'\u00ff')));
}

TEST(CryptURL, AddParamReplacesInPlaceUnderTheUpperCaseName) {
    TCryptURL c;
    c.AddParam(L"uid", L"1");
    c.AddParam(L"ver", L"2");
    c.AddParam(L"UID", L"3");
    using P = std::pair<std::wstring, std::wstring>;
    EXPECT_EQ((std::vector<P>{{L"UID", L"3"}, {L"VER", L"2"}}), c.Params());
}

TEST(CryptURL, PlainTextEscapesLineBreaksAndTabs) {
    TCryptURL c;
    c.AddParam(L"a", L"x\r\ny\tz\n");
    c.AddParam(L"b", L"");
    EXPECT_EQ(L"\rA\tx\n3\n1y\n2z\n1\rB\t", c.PlainText());
}

// Only a character's low byte is sent: one whose low byte is a line break or tab would split the
// pair list if it went out raw.
TEST(CryptURL, CharactersWhoseLowByteIsABreakOrTabAreEscapedAsThatByte) {
    TCryptURL c;
    c.AddParam(L"a", L"\x010D\xFF0A\x0109\x010E");
    EXPECT_EQ(L"\rA\t\n3\n1\n2\x010E", c.PlainText());
}

TEST(CryptURL, BuildMatchesTheDecoderVectorAndAddsTheRandomizer) {
    TCryptURL c = GoldenPairs();
    EXPECT_EQ(kGolden, c.Build(12345));
    ASSERT_EQ(4u, c.Params().size());
    EXPECT_EQ(L"RANDOMIZER", c.Params()[3].first);
    EXPECT_EQ(L"12345", c.Params()[3].second);
    // A second build replaces the randomizer in place; a different tick changes the text.
    const std::wstring other = c.Build(12346);
    EXPECT_EQ(4u, c.Params().size());
    EXPECT_NE(kGolden, other);
}

TEST(CryptURL, EveryResultStartsWithXAndUsesTheUrlSafeAlphabet) {
    const std::vector<std::vector<std::pair<std::wstring, std::wstring>>> sets = {
        {},
        {{L"a", L"b"}},
        {{L"uid", std::wstring(300, L'\u00fe')}, {L"x", L"\t\r\n\u20ac"}},
        {{L"k", L">>>~~~??"}, {L"long", std::wstring(1000, L'z')}},
    };
    for (const auto& set : sets) {
        TCryptURL c;
        for (const auto& [n, v] : set) c.AddParam(n, v);
        const std::wstring built = c.Build();
        ASSERT_FALSE(built.empty());
        EXPECT_EQ(L'X', built[0]);
        EXPECT_EQ(0u, built.size() % 4);
        for (wchar_t ch : built)
            EXPECT_TRUE((ch >= L'A' && ch <= L'Z') || (ch >= L'a' && ch <= L'z') || (ch >= L'0' && ch <= L'9') ||
                        ch == L'-' || ch == L'_' || ch == L'@')
                << static_cast<int>(ch);
    }
}

TEST(CryptURL, Base64PaddingAndSpecialDigits) {
    EXPECT_EQ(L"", TCryptURL::EncodeBase64URL({}));
    EXPECT_EQ(L"-A@@", TCryptURL::EncodeBase64URL({0xF8}));
    EXPECT_EQ(L"__8@", TCryptURL::EncodeBase64URL({0xFF, 0xFF}));
    EXPECT_EQ(L"TWFu", TCryptURL::EncodeBase64URL({'M', 'a', 'n'}));
}

TEST(CryptURL, WithoutTheKeyTheBytesStayPlain) {
    TCryptURL c(false);
    c.AddParam(L"a", L"b");
    // "_CRC\t1025\rA\tb\rRANDOMIZER\t7"
    const std::wstring built = c.Build(7);
    EXPECT_EQ(L"X0NSQwkxMDI1DUEJYg1SQU5ET01JWkVSCTc@", built);
}

} // namespace
