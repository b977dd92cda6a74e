// Localized names from desktop.ini files ("@<module path>,-<number>"): any value splits at its
// first ",-" into the module path before it (which therefore holds no ",-") and a resource number
// that is either 0 or the exact value of the decimal text after it.
#include "FuzzSupport.h"

#include "shell/IndirectString.h"

#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = WideFromInput(std::string_view(reinterpret_cast<const char*>(data), size));
    TIndirectString source;
    const bool parsed = ParseIndirectString(text, source);
    const size_t separator = text.find(L",-");
    FUZZ_CHECK(parsed == (separator != std::wstring::npos));
    if (!parsed) return 0;
    FUZZ_CHECK(source.ModulePath.find(L",-") == std::wstring::npos);
    FUZZ_CHECK(source.ModulePath == (separator > 1 ? text.substr(1, separator - 1) : std::wstring()));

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
