// Localized names from desktop.ini files ("@<module path>,-<number>"): any value splits at its
// first ",-" into the module path before it (which therefore holds no ",-") and a resource number
// that is either 0 or the exact value of the decimal text after it. And the module path's one
// plain form, the first of the checks before a module is opened: the check agrees with the rule
// spelled out name by name below, and what it accepts stays accepted with a plain name added and
// with its last name taken off.
#include "FuzzSupport.h"

#include "shell/IndirectString.h"

#include <string>
#include <vector>

using namespace qmo;

namespace {

std::vector<std::wstring> SplitAtBackslashes(const std::wstring& text) {
    std::vector<std::wstring> names(1);
    for (wchar_t c : text) {
        if (c == L'\\') names.emplace_back();
        else names.back() += c;
    }
    return names;
}

bool IsDevice(std::wstring stem) {
    stem = stem.substr(0, stem.find(L'.'));
    stem.erase(stem.find_last_not_of(L' ') + 1);
    for (wchar_t& c : stem)
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    if (stem == L"CON" || stem == L"PRN" || stem == L"AUX" || stem == L"NUL" || stem == L"CONIN$" || stem == L"CONOUT$")
        return true;
    if (stem.size() != 4 || (stem.compare(0, 3, L"COM") != 0 && stem.compare(0, 3, L"LPT") != 0)) return false;
    return std::wstring(L"0123456789\u00B9\u00B2\u00B3").find(stem[3]) != std::wstring::npos;
}

// The rule as a person reads it.
bool SpelledOut(const std::wstring& path) {
    if (path.size() < 4 || path[1] != L':' || path[2] != L'\\') return false;
    const wchar_t drive = path[0];
    if (!((drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z'))) return false;
    for (const std::wstring& name : SplitAtBackslashes(path.substr(3))) {
        if (name.empty() || name.back() == L'.' || name.back() == L' ') return false;
        if (name.find_first_of(L"/:*?\"<>|") != std::wstring::npos) return false;
        for (wchar_t c : name)
            if (c < 0x20) return false;
        if (IsDevice(name)) return false;
    }
    return true;
}

void CheckPlainForm(const std::wstring& path) {
    const bool plain = IsPlainDrivePath(path);
    FUZZ_CHECK(plain == SpelledOut(path));
    if (!plain) return;
    FUZZ_CHECK(IsPlainDrivePath(path + L"\\x.dll"));
    const size_t last = path.rfind(L'\\');
    if (last > 2) FUZZ_CHECK(IsPlainDrivePath(path.substr(0, last)));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = WideFromInput(std::string_view(reinterpret_cast<const char*>(data), size));
    CheckPlainForm(text);
    TIndirectString source;
    const bool parsed = ParseIndirectString(text, source);
    const size_t separator = text.find(L",-");
    FUZZ_CHECK(parsed == (separator != std::wstring::npos));
    if (!parsed) return 0;
    FUZZ_CHECK(source.ModulePath.find(L",-") == std::wstring::npos);
    FUZZ_CHECK(source.ModulePath == (separator > 1 ? text.substr(1, separator - 1) : std::wstring()));
    CheckPlainForm(source.ModulePath);

    const std::wstring number = text.substr(separator + 2);
    if (source.Id != 0) {
        // Sign, then digits that are the number's own, leading zeros aside.
        std::wstring digits = number;
        bool negative = false;
        if (!digits.empty() && (digits[0] == L'+' || digits[0] == L'-')) {
            negative = digits[0] == L'-';
            digits.erase(0, 1);
        }
        digits.erase(0, digits.find_first_not_of(L'0'));
        FUZZ_CHECK(negative == (source.Id < 0));
        const long long magnitude = source.Id < 0 ? -static_cast<long long>(source.Id) : source.Id;
        FUZZ_CHECK(digits == WideFromLatin1(std::to_string(magnitude)));
    }
    FUZZ_CHECK(ParseResourceNumber(WideFromLatin1(std::to_string(source.Id))) == source.Id);
    return 0;
}
