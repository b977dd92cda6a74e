// Entry names of a downloaded cabinet, as the extraction checks them before writing. Any name it
// accepts, put below a target folder and resolved the way Windows resolves a path (both
// separators, empty and "." components dropped, ".." going up, trailing dots and blanks of a
// component trimmed, "..." counting as ".."), stays strictly inside that folder and names a file
// below it; with the updater's stricter check (a plain last name) that file keeps its name.
#include "FuzzSupport.h"

#include "archive/ArchivePath.h"
#include "reports/UpdateLine.h"

#include <string>
#include <vector>

using namespace qmo;

namespace {

// The components of `name` below the target folder after resolution, or false when it climbs
// out of the folder or is rooted, carries a drive or stream colon or a control character.
bool ResolveBelow(const std::wstring& name, std::vector<std::wstring>& parts) {
    if (name.empty() || name[0] == L'\\' || name[0] == L'/') return false;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = name.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = name.size();
        std::wstring part = name.substr(start, end - start);
        start = end + 1;
        if (part.find(L':') != std::wstring::npos) return false;
        for (wchar_t c : part)
            if (c < L' ') return false;
        const bool onlyDots = !part.empty() && part.find_first_not_of(L". ") == std::wstring::npos;
        const bool dotDot = onlyDots && part.find(L"..") != std::wstring::npos;
        while (!part.empty() && (part.back() == L'.' || part.back() == L' ')) part.pop_back();
        if (dotDot) {
            if (parts.empty()) return false;
            parts.pop_back();
        } else if (!part.empty()) {
            parts.push_back(part);
        }
    }
    return !parts.empty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring name = WideFromInput(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!IsSafeArchiveEntryName(name)) return 0;
    std::vector<std::wstring> parts;
    FUZZ_CHECK(ResolveBelow(name, parts));
    // No component of an accepted name is made of dots and blanks alone, so none goes up and
    // none vanishes: the file lands where the name says.
    size_t written = 0;
    for (size_t start = 0; start <= name.size(); ++written) {
        size_t end = name.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = name.size();
        if (end == start) --written; // an empty component ("a//b") is dropped by resolution
        start = end + 1;
    }
    FUZZ_CHECK(parts.size() == written);
    FUZZ_CHECK(name.back() != L'\\' && name.back() != L'/');
    const size_t slash = name.find_last_of(L"\\/");
    const std::wstring last = slash == std::wstring::npos ? name : name.substr(slash + 1);
    // The updater's name check keeps the file's own name exactly as the entry spells it.
    if (IsPlainFileName(last)) FUZZ_CHECK(parts.back() == last);
    return 0;
}
