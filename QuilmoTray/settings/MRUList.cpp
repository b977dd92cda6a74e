#include "settings/MRUList.h"

#include "settings/Settings.h"
#include "sysutil/FileOperations.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"

#include "UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <limits>

namespace {

std::wstring Widen(std::u16string_view text) { return std::wstring(text.begin(), text.end()); }

std::u16string Narrow16(std::wstring_view text) { return std::u16string(text.begin(), text.end()); }

bool ReadWholeFile(const std::wstring& fileName, std::string& bytes) {
    qmo::TKernelHandle file(::CreateFileW(fileName.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER size{};
    // A list of launched programs is small; anything huge is not ours to load.
    if (!::GetFileSizeEx(file.Get(), &size) || size.QuadPart > 64 * 1024 * 1024) return false;
    bytes.assign(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    if (!bytes.empty() && !::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr))
        return false;
    bytes.resize(read);
    return true;
}

TMRULine Parse(const std::wstring& line) { return ParseMRULine(Narrow16(line)); }

const wchar_t* const kDefaultPrograms[] = {
    L"Internet Explorer.lnk",
    L"Accessories\\Windows Fax and Scan.lnk",
    L"Accessories\\System Tools\\Character Map.lnk",
    L"Accessories\\Paint.lnk",
    L"System Tools\\Command Prompt.lnk",
    L"Accessories\\Wordpad.lnk",
    L"Accessories\\Calculator.lnk",
    L"Accessories\\Notepad.lnk",
    L"Accessories\\Sticky Notes.lnk",
    L"Accessories\\Windows Media Player.lnk",
    L"Accessories\\Remote Desktop Connection.lnk",
};

} // namespace

std::string EncodeMRULines(const std::vector<std::wstring>& lines, TMRUEncoding encoding) {
    std::wstring text;
    for (const auto& line : lines) text += line + L"\r\n";
    if (encoding == meAnsi) return WideToAnsi(text);
    return EncodeMRUText(Narrow16(text), encoding);
}

bool WriteFileReplacing(const std::wstring& fileName, const std::string& bytes) {
    // The data folder exists only for the user who installed the program; every other user's
    // first save makes it (with the permissions its parent gives), or their list is never kept.
    const size_t slash = fileName.find_last_of(L"\\/");
    if (slash != std::wstring::npos && !IsExistingFolder(fileName.substr(0, slash)))
        (void)CreateFolderPath(fileName.substr(0, slash), false);
    const std::wstring temp = fileName + L".tmp";
    {
        qmo::TKernelHandle file(
            ::CreateFileW(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (!file) return false;
        DWORD written = 0;
        if (!bytes.empty() &&
            (!::WriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
             written != bytes.size())) {
            file.Reset();
            ::DeleteFileW(temp.c_str());
            return false;
        }
        ::FlushFileBuffers(file.Get());
    }
    if (!::MoveFileExW(temp.c_str(), fileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        ::DeleteFileW(temp.c_str());
        return false;
    }
    return true;
}

TMRUList::TMRUList() : TMRUList(Settings->MRUFile) {}

TMRUList::TMRUList(const std::wstring& fileName) : FFileName(fileName) { Load(); }

TMRUList::~TMRUList() {
    if (!Modified) return;
    try {
        // An unwritable data folder must not keep the start menu from closing.
        if (!Save()) TraceError(L"TMRUList.Save", ::GetLastError());
    } catch (...) {
        TraceCaught(L"TMRUList.~TMRUList");
    }
}

void TMRUList::Load() {
    std::string bytes;
    if (!IsExistingFile(FFileName)) return;
    if (!ReadWholeFile(FFileName, bytes)) {
        TraceError(L"TMRUList.Load", ::GetLastError());
        return;
    }
    TMRUText decoded = DecodeMRUBytes(bytes);
    FEncoding = decoded.Encoding;
    std::vector<std::u16string> lines =
        SplitMRULines(decoded.Encoding == meAnsi ? Narrow16(AnsiToWide(decoded.AnsiBytes)) : decoded.Text);
    Items.reserve(lines.size());
    for (auto& line : lines) Items.push_back(Widen(line));
    // Prune from the end so indices stay valid; this alone does not make the list modified.
    for (size_t i = Items.size(); i-- > 0;) {
        const std::wstring path = Widen(Parse(Items[i]).Path);
        if (path.empty() || !IsExistingFile(path)) Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void TMRUList::Add(const std::wstring& path) {
    Modified = true;
    int count = 1;
    for (size_t i = 0; i < Items.size(); ++i) {
        if (SameTextOrdinal(Widen(Parse(Items[i]).Path), path)) {
            // A count at the top of the range stays there rather than wrapping round.
            const int previous = Parse(Items[i]).Count;
            count = previous < std::numeric_limits<int>::max() ? previous + 1 : previous;
            Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
    }
    Items.insert(Items.begin(), path + L">" + std::to_wstring(count));
    // Highest count first; equal counts keep their order, so the line just counted leads its peers.
    std::stable_sort(Items.begin(), Items.end(),
                     [](const std::wstring& a, const std::wstring& b) { return Parse(a).Count > Parse(b).Count; });
}

std::wstring TMRUList::PathAt(int index) const {
    if (index < 0 || index >= Count()) return {};
    return Widen(Parse(Items[static_cast<size_t>(index)]).Path);
}

int TMRUList::CountAt(int index) const {
    if (index < 0 || index >= Count()) return 0;
    return Parse(Items[static_cast<size_t>(index)]).Count;
}

bool TMRUList::Save() const { return WriteFileReplacing(FFileName, EncodeMRULines(Items, FEncoding)); }

void SeedRecentPrograms() {
    try {
        std::vector<std::wstring> lines;
        for (const wchar_t* relative : kDefaultPrograms) {
            std::wstring path = Settings->UserProgramsFolder + relative;
            if (Settings->UserProgramsFolder.empty() || !IsExistingFile(path)) {
                path = Settings->CommonProgramsFolder + relative;
                if (Settings->CommonProgramsFolder.empty() || !IsExistingFile(path)) continue;
            }
            lines.push_back(path + L">1");
        }
        (void)WriteFileReplacing(Settings->MRUFile, EncodeMRULines(lines, meAnsi));
    } catch (...) {
        TraceCaught(L"SeedRecentPrograms");
    }
}
