#include "search/IndexQuery.h"

namespace qmo {

namespace {

// Every `quote` written twice: inside a quoted SQL string (') or a full-text phrase (") that is
// how the character stands for itself, so typed text can never end the string or the phrase.
std::wstring DoubleQuotes(const std::wstring& text, wchar_t quote) {
    std::wstring out;
    out.reserve(text.size());
    for (wchar_t c : text) {
        out += c;
        if (c == quote) out += quote;
    }
    return out;
}

std::wstring SqlStringText(const std::wstring& text) { return DoubleQuotes(text, L'\''); }

std::wstring PhraseText(const std::wstring& text) { return DoubleQuotes(text, L'"'); }

} // namespace

std::wstring FolderFileUrl(const std::wstring& folder) {
    std::wstring url = L"file:" + folder;
    for (wchar_t& c : url)
        if (c == L'\\') c = L'/';
    return url;
}

std::wstring BuildIndexQuery(const std::wstring& text, const std::vector<std::wstring>& excludedFolders) {
    std::wstring query =
        L"SELECT System.ItemUrl, System.ItemNameDisplay, System.FileAttributes FROM SystemIndex WHERE CONTAINS "
        L"(System.ItemNameDisplay, '";
    query += L"\"*";
    query += SqlStringText(PhraseText(text));
    query += L"*\"')";
    for (const std::wstring& folder : excludedFolders) {
        if (folder.empty()) continue;
        query += L" AND NOT SCOPE='";
        query += SqlStringText(FolderFileUrl(folder));
        query += L"' ";
    }
    return query;
}

} // namespace qmo
