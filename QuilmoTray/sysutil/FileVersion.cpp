#include "sysutil/FileVersion.h"

#include "sysutil/Trace.h"

#include <cwchar>
#include <new>

namespace qmo {

namespace {

// Where the key of the first string table sits in a version block whose string information comes
// first, as resource compilers write it: the root header and "VS_VERSION_INFO" (40 bytes), the
// fixed information (52), the "StringFileInfo" header (36), then the table's own header (6).
constexpr size_t kFirstStringTableKeyOffset = 134;
constexpr size_t kTranslationLength = 8;

} // namespace

TFileVersion::TFileVersion(const std::wstring& fileName) : FFileName(fileName) {
    try {
        DWORD ignored = 0;
        DWORD size = ::GetFileVersionInfoSizeW(FFileName.c_str(), &ignored);
        if (size == 0) return;
        FBlock.assign(size, 0);
        FValid = ::GetFileVersionInfoW(FFileName.c_str(), 0, size, FBlock.data()) != FALSE;
        if (!FValid) FBlock.clear();
    } catch (const std::bad_alloc&) {
        FBlock.clear();
        FValid = false;
    }
}

std::wstring TFileVersion::Translation() const {
    void* value = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(FBlock.data(), L"\\VarFileInfo\\Translation", &value, &length) || !value ||
        length < sizeof(DWORD))
        return {};
    // Language in the low half, code page in the high half; written language first.
    const WORD* pair = static_cast<const WORD*>(value);
    wchar_t text[16];
    std::swprintf(text, 16, L"%04X%04X", pair[0], pair[1]);
    return text;
}

std::wstring TFileVersion::FirstStringTableKey() const {
    if (FBlock.size() < kFirstStringTableKeyOffset + kTranslationLength * sizeof(wchar_t)) return {};
    std::wstring key(kTranslationLength, L'\0');
    for (size_t i = 0; i < kTranslationLength; ++i) {
        const BYTE* p = FBlock.data() + kFirstStringTableKeyOffset + i * sizeof(wchar_t);
        key[i] = static_cast<wchar_t>(p[0] | (p[1] << 8));
    }
    return key;
}

bool TFileVersion::Query(const std::wstring& table, const std::wstring& name, std::wstring& value) const {
    if (table.empty()) return false;
    std::wstring path = L"\\StringFileInfo\\" + table + L"\\" + name;
    void* data = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(FBlock.data(), path.c_str(), &data, &length) || !data) return false;
    // The length counts characters, the terminator included; never read past it.
    const wchar_t* text = static_cast<const wchar_t*>(data);
    value.assign(text, wcsnlen(text, length));
    return true;
}

std::wstring TFileVersion::StringValue(const std::wstring& name) const {
    if (!FValid) return {};
    try {
        std::wstring value;
        if (Query(Translation(), name, value)) return value;
        if (Query(FirstStringTableKey(), name, value)) return value;
    } catch (const std::bad_alloc&) {
    }
    return {};
}

std::wstring GetFileVersionText(const std::wstring& path) {
    try {
        return TFileVersion(path).StringValue(L"FileVersion");
    } catch (...) {
        TraceCaught();
        return {};
    }
}

} // namespace qmo
