#include "search/ResultOrder.h"

#include "sysutil/TextUtils.h"

#include <windows.h>
#include <shlwapi.h>

int ExtensionRank(const std::wstring& path) {
    const size_t slash = path.find_last_of(L'\\');
    const size_t start = slash == std::wstring::npos ? 0 : slash + 1;
    const size_t dot = path.rfind(L'.');
    if (dot == std::wstring::npos || dot < start) return 3;
    const std::wstring ext = LowerAsciiLetters(path.substr(dot));
    if (ext == L".lnk") return 0;
    if (ext == L".exe" || ext == L".com") return 1;
    if (ext == L".bat" || ext == L".cmd") return 2;
    return 3;
}

int CompareResults(const TFileItem& a, const TFileItem& b) {
    const int rankA = ExtensionRank(a.Path), rankB = ExtensionRank(b.Path);
    if (rankA != rankB) return rankA - rankB;
    return ::StrCmpLogicalW(a.Caption.c_str(), b.Caption.c_str());
}
