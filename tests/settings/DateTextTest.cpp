/*
 * Checks the conversion of a date held as a day number to text and back, with a decimal separator
 * given by the caller. Formatting writes up to 15 significant digits, leaves off the fraction of a
 * whole number, and uses '.' when the separator is empty. Parsing accepts only the given
 * separator, an optional sign, surrounding spaces and an exponent. It rejects thousands marks,
 * trailing text, infinities, NaN and values out of range.
 */
#include "settings/DateText.h"

#include <gtest/gtest.h>

using namespace qmo;

namespace {

TEST(DateText, Format) {
    struct Case {
        double date;
        const wchar_t* separator;
        std::wstring text;
    };
    const Case cases[] = {
        {39630.5, L".", L"39630.5"},
        {39630.5, L",", L"39630,5"},
        {39630, L",", L"39630"},
        {0, L".", L"0"},
        {45000.123456789, L".", L"45000.123456789"},
        {1.0 / 3.0, L".", L"0.333333333333333"}, // 15 significant digits
        {-2.25, L"", L"-2.25"}, // no separator: '.'
    };
    for (const Case& c : cases) EXPECT_EQ(c.text, FormatDateNumber(c.date, c.separator));
}

TEST(DateText, Parse) {
    struct Case {
        std::wstring text;
        const wchar_t* separator;
        bool ok;
        double date;
    };
    const Case cases[] = {
        {L"39630,5", L",", true, 39630.5},
        {L"39630.5", L".", true, 39630.5},
        {L" 12 ", L".", true, 12},
        {L"+3", L".", true, 3},
        {L"-1.5", L".", true, -1.5},
        {L"1E-5", L".", true, 1e-5},
        {L"39630.5", L",", false, 0}, // not the user's separator
        {L"1,000.5", L".", false, 0}, // no thousands marks
        {L"", L".", false, 0},
        {L"abc", L".", false, 0},
        {L"12abc", L".", false, 0},
        {L"inf", L".", false, 0},
        {L"nan", L".", false, 0},
        {L"1e999", L".", false, 0},
    };
    for (const Case& c : cases) {
        // Set to 99 first, so the check below also proves that a failed parse writes 0.
        double date = 99;
        EXPECT_EQ(c.ok, ParseDateNumber(c.text, c.separator, date)) << testing::PrintToString(c.text);
        EXPECT_DOUBLE_EQ(c.date, date) << testing::PrintToString(c.text);
    }
}

TEST(DateText, RoundTripKeepsFifteenDigits) {
    for (const wchar_t* separator : {L".", L","}) {
        for (double d : {41275.0, 41275.999988426, 45000.123456789, 2.5e-3}) {
            double back = 0;
            ASSERT_TRUE(ParseDateNumber(FormatDateNumber(d, separator), separator, back));
            // The tolerance is 1e-9 of a day; 15 digits keep a value such as 41275.999988426 to
            // its last place.
            EXPECT_NEAR(d, back, 1e-9);
        }
    }
}

} // namespace
