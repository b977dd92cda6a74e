#include "xml/XMLEntities.h"

#include <algorithm>
#include <cstdint>

namespace qmo {

namespace {

// The longest reference replaced, "&" included and ";" excluded ("&QUOT", "&APOS", "&#X41").
constexpr size_t kMaxReference = 5;

char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The number of a reference body after "&#"; 32 (a space) when it is not a number. The body
// is at most three characters, so no overflow is possible.
unsigned NumberOf(std::string_view body) {
    constexpr unsigned kNotANumber = 32;
    if (body.empty()) return kNotANumber;
    if (body[0] == 'X') {
        body.remove_prefix(1);
        if (body.empty()) return kNotANumber;
        unsigned value = 0;
        for (char c : body) {
            const int d = HexDigit(c);
            if (d < 0) return kNotANumber;
            value = value * 16 + static_cast<unsigned>(d);
        }
        return value;
    }
    bool negative = false;
    if (body[0] == '-' || body[0] == '+') {
        negative = body[0] == '-';
        body.remove_prefix(1);
        if (body.empty()) return kNotANumber;
    }
    unsigned value = 0;
    for (char c : body) {
        if (c < '0' || c > '9') return kNotANumber;
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    return negative ? 0u - value : value;
}

char ReferenceChar(std::string_view upper) {
    if (upper == "&LT") return '<';
    if (upper == "&GT") return '>';
    if (upper == "&AMP") return '&';
    if (upper == "&APOS") return '\'';
    if (upper == "&QUOT") return '"';
    const std::string_view body = upper.size() > 2 ? upper.substr(2) : std::string_view{};
    return static_cast<char>(static_cast<std::uint8_t>(NumberOf(body) & 0xFF));
}

} // namespace

std::string DecodeEntities(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (c != '&') {
            out.push_back(c);
            ++i;
            continue;
        }
        // Only a ";" within reach can close a reference; looking further would make a text of
        // many "&" and no ";" quadratic.
        const size_t reach = std::min(text.size(), i + kMaxReference + 1);
        size_t semi = i + 1;
        while (semi < reach && text[semi] != ';') ++semi;
        if (semi >= reach) {
            out.push_back(c);
            ++i;
            continue;
        }
        std::string upper;
        for (size_t k = i; k < semi; ++k) upper.push_back(UpperAscii(text[k]));
        out.push_back(ReferenceChar(upper));
        i = semi + 1;
    }
    return out;
}

} // namespace qmo
