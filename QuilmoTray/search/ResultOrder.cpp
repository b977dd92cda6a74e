/*
 * Ranks search results by the extension of their path and then orders captions with the shell's
 * logical string comparison.
 */
#include "search/ResultOrder.h"

#include "sysutil/TextUtils.h"

#include <windows.h>
#include <shlwapi.h>

#include <string_view>

namespace qmo {

int ExtensionRank(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    const size_t dot = path.rfind(L'.');
    // A full stop before the last backslash belongs to a folder name: "C:\a.b\tool" ranks 3.
    if (dot == std::wstring::npos || dot < start) return 3;
    // Compared letter by letter, lower-cased A-Z only: ranking runs once per result of a search.
    const size_t length = path.size() - dot;
    // Only four-character extensions counting the dot can match, so ".lnk" is checked but ".lnk2"
    // ranks 3.
    if (length != 4) return 3;
    wchar_t ext[4];
    for (size_t i = 0; i < 4; ++i) {
        const wchar_t c = path[dot + i];
        ext[i] = (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c + 32) : c;
    }
    const std::wstring_view e(ext, 4);
    if (e == L".lnk") return 0;
    if (e == L".exe" || e == L".com") return 1;
    if (e == L".bat" || e == L".cmd") return 2;
    return 3;
}

int CompareResults(const TFileItem& a, const TFileItem& b) {
    const int rankA = ExtensionRank(a.Path), rankB = ExtensionRank(b.Path);
    // Ranks are 0 to 3, so their difference cannot overflow.
    if (rankA != rankB) return rankA - rankB;
    return ::StrCmpLogicalW(a.Caption.c_str(), b.Caption.c_str());
}

} // namespace qmo
