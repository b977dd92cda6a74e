// URL building from any 16-bit text: a percent-encoded query holds only unreserved characters
// and %XX escapes, so it can add no separator ("&", "=", "#", "/", blank) to the URL it goes into,
// and decoding it gives back the text's UTF-8 form; that UTF-8 is well-formed and reads back as
// the text itself, a lone surrogate as U+FFFD; a URL's file name holds no "/" or "?". A search
// query changes the search URL only where "%QUERY%" stood; placeholders are found in any case of
// their letters and only where they stand, and filling them in adds no "%".
#include "FuzzSupport.h"

#include "settings/MRUFormat.h"
#include "settings/UrlPlaceholders.h"
#include "shell/UrlEncoding.h"

#include <algorithm>
#include <string>

using namespace qmo;

namespace {

bool IsUnreserved(wchar_t c) {
    return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
        std::wstring_view(L"!'()*-._~").find(c) != std::wstring_view::npos;
}

int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1; // lower-case digits are not what the encoder writes
}

std::wstring UpperAscii(std::wstring text) {
    for (wchar_t& c : text)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    return text;
}

size_t Percents(const std::wstring& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), L'%')); }

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = WideFromInput(std::string_view(reinterpret_cast<const char*>(data), size));

    const std::string utf8 = Utf16ToUtf8(text);
    std::u16string expected;
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        const bool high = c >= 0xD800 && c <= 0xDBFF, low = c >= 0xDC00 && c <= 0xDFFF;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            expected.push_back(static_cast<char16_t>(c));
            expected.push_back(static_cast<char16_t>(text[++i]));
        } else {
            expected.push_back(high || low ? u'\xFFFD' : static_cast<char16_t>(c));
        }
    }
    FUZZ_CHECK(DecodeUtf8(utf8) == expected);
    FUZZ_CHECK(EncodeUtf8(expected) == utf8);

    const std::wstring encoded = UrlEncode(text);
    std::string decoded;
    for (size_t i = 0; i < encoded.size(); ++i) {
        if (encoded[i] != L'%') {
            FUZZ_CHECK(IsUnreserved(encoded[i]));
            decoded.push_back(static_cast<char>(encoded[i]));
            continue;
        }
        FUZZ_CHECK(i + 2 < encoded.size());
        const int hi = HexValue(encoded[i + 1]), lo = HexValue(encoded[i + 2]);
        FUZZ_CHECK(hi >= 0 && lo >= 0);
        const int byte = hi * 16 + lo;
        // A byte that could stand for itself is never escaped.
        FUZZ_CHECK(byte >= 0x80 || !IsUnreserved(static_cast<wchar_t>(byte)));
        decoded.push_back(static_cast<char>(byte));
        i += 2;
    }
    FUZZ_CHECK(decoded == utf8);

    const std::wstring name = UrlFileName(text);
    FUZZ_CHECK(name.find_first_of(L"/?") == std::wstring::npos);
    FUZZ_CHECK(text.find(name) != std::wstring::npos);

    const std::wstring prefix = L"https://search.example/find?q=", suffix = L"&src=menu";
    FUZZ_CHECK(FillSearchQuery(prefix + L"%QUERY%" + suffix, text) == prefix + encoded + suffix);
    const size_t query = text.find(L"%QUERY%");
    std::wstring filled = text;
    if (query != std::wstring::npos) filled.replace(query, 7, L"a%20b");
    FUZZ_CHECK(FillSearchQuery(text, L"a b") == filled);

    // A placeholder replaced by its own upper-case name leaves the text as it was, but for case.
    for (const wchar_t* pattern : {L"%TBID%", L"%CFG%", L"%CFG_ID%", L"%IWK%"})
        FUZZ_CHECK(UpperAscii(ReplacePlaceholder(text, pattern, pattern)) == UpperAscii(text));
    FUZZ_CHECK(Percents(FillUrlPlaceholders(text, {L"60992", L"cfg-1", L"42"})) <= Percents(text));
    return 0;
}
