/*
 * Splits a name at either separator and checks each component in turn. Rooted names, colons,
 * control characters and components made only of dots and spaces are refused. So is a trailing
 * separator.
 */
#include "archive/ArchivePath.h"

namespace qmo {

bool IsSafeArchiveEntryName(std::wstring_view name) {
    if (name.empty() || name.front() == L'\\' || name.front() == L'/') return false;
    size_t start = 0;
    // `<=` also visits the empty component after a trailing separator. An empty part is allowed,
    // so "a\\b" passes.
    while (start <= name.size()) {
        size_t end = name.find_first_of(L"\\/", start);
        if (end == std::wstring_view::npos) end = name.size();
        const std::wstring_view part = name.substr(start, end - start);
        bool onlyDots = !part.empty();
        for (wchar_t c : part) {
            // Characters below a space are control characters and end the check.
            if (c == L':' || c < L' ') return false;
            if (c != L'.' && c != L' ') onlyDots = false;
        }
        if (onlyDots) return false;
        start = end + 1;
    }
    // A trailing separator names a folder, not a file.
    return name.back() != L'\\' && name.back() != L'/';
}

} // namespace qmo
