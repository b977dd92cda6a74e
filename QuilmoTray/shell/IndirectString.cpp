#include "shell/IndirectString.h"

#include <climits>

int ParseResourceNumber(std::wstring_view text) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == L'+' || text[i] == L'-')) negative = text[i++] == L'-';
    if (i == text.size()) return 0;
    long long value = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < L'0' || text[i] > L'9') return 0;
        value = value * 10 + (text[i] - L'0');
        if (value > INT_MAX) return 0;
    }
    return static_cast<int>(negative ? -value : value);
}

bool ParseIndirectString(std::wstring_view text, TIndirectString& result) {
    const size_t separator = text.find(L",-");
    if (separator == std::wstring_view::npos) return false;
    result.ModulePath.assign(separator > 1 ? text.substr(1, separator - 1) : std::wstring_view());
    result.Id = ParseResourceNumber(text.substr(separator + 2));
    return true;
}
