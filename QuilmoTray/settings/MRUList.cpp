#include "settings/MRUList.h"

#include "settings/Settings.h"
#include "sysutil/FileOperations.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"

#include "UniqueHandle.h"

#include <windows.h>

#include <algorithm>
#include <limits>
#include <mutex>

namespace qmo {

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

std::vector<std::wstring> DecodeLines(const std::string& bytes, TMRUEncoding* encoding) {
    TMRUText decoded = DecodeMRUBytes(bytes);
    if (encoding) *encoding = decoded.Encoding;
    std::vector<std::u16string> lines =
        SplitMRULines(decoded.Encoding == TMRUEncoding::Ansi ? Narrow16(AnsiToWide(decoded.AnsiBytes)) : decoded.Text);
    std::vector<std::wstring> result;
    result.reserve(lines.size());
    for (auto& line : lines) result.push_back(Widen(line));
    return result;
}

// The count of `path` in `lines`; 0 when it has no line there.
int CountOf(const std::vector<std::wstring>& lines, const std::wstring& path) {
    for (const auto& line : lines) {
        const TMRULine parsed = Parse(line);
        if (SameTextOrdinal(Widen(parsed.Path), path)) return parsed.Count;
    }
    return 0;
}

void SortByCount(std::vector<std::wstring>& lines) {
    // Highest count first; equal counts keep their order.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::wstring& a, const std::wstring& b) { return Parse(a).Count > Parse(b).Count; });
}

// A list whose save failed, waiting for the next list of the same file to write it.
struct TUnsavedList {
    std::wstring FileName;
    std::vector<std::wstring> Items, Base;
    std::string DiskBytes;
    bool DiskExisted = false;
    TMRUEncoding Encoding = TMRUEncoding::Ansi;
};

std::mutex UnsavedLock;
std::vector<TUnsavedList> UnsavedLists;

void KeepUnsaved(TUnsavedList list) {
    std::lock_guard lock(UnsavedLock);
    for (auto& kept : UnsavedLists)
        if (SameTextOrdinal(kept.FileName, list.FileName)) {
            kept = std::move(list);
            return;
        }
    UnsavedLists.push_back(std::move(list));
}

bool HasUnsaved(const std::wstring& fileName) {
    std::lock_guard lock(UnsavedLock);
    return std::any_of(UnsavedLists.begin(), UnsavedLists.end(),
                       [&](const TUnsavedList& kept) { return SameTextOrdinal(kept.FileName, fileName); });
}

bool TakeUnsaved(const std::wstring& fileName, TUnsavedList& list) {
    std::lock_guard lock(UnsavedLock);
    for (auto it = UnsavedLists.begin(); it != UnsavedLists.end(); ++it)
        if (SameTextOrdinal(it->FileName, fileName)) {
            list = std::move(*it);
            UnsavedLists.erase(it);
            return true;
        }
    return false;
}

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

BOOL(WINAPI* MRUWriteFile)(HANDLE, LPCVOID, DWORD, LPDWORD, LPOVERLAPPED) = &::WriteFile;

std::vector<std::wstring> MergeMRULines(const std::vector<std::wstring>& theirs, const std::vector<std::wstring>& base,
                                        const std::vector<std::wstring>& ours) {
    std::vector<std::wstring> result = theirs, counted;
    for (const auto& line : ours) {
        const TMRULine parsed = Parse(line);
        const std::wstring path = Widen(parsed.Path);
        if (path.empty()) continue;
        const long long launches = static_cast<long long>(parsed.Count) - CountOf(base, path);
        if (launches <= 0) continue;
        long long count = parsed.Count;
        for (auto it = result.begin(); it != result.end(); ++it) {
            const TMRULine other = Parse(*it);
            if (SameTextOrdinal(Widen(other.Path), path)) {
                count = std::max<long long>(other.Count, 0) + launches;
                result.erase(it);
                break;
            }
        }
        count = std::min<long long>(count, std::numeric_limits<int>::max());
        counted.push_back(path + L">" + std::to_wstring(count));
    }
    // The lines counted here lead their peers, as a launch does.
    result.insert(result.begin(), counted.begin(), counted.end());
    SortByCount(result);
    return result;
}

std::string EncodeMRULines(const std::vector<std::wstring>& lines, TMRUEncoding encoding) {
    std::wstring text;
    for (const auto& line : lines) text += line + L"\r\n";
    if (encoding == TMRUEncoding::Ansi) return WideToAnsi(text);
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
            (!MRUWriteFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) ||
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
        // An unwritable data folder must not keep the start menu from closing, nor lose the
        // counts: they wait in the process for the next opening to write them.
        if (!Save()) {
            TraceError(::GetLastError());
            KeepUnsaved(
                {FFileName, std::move(Items), std::move(FBase), std::move(FDiskBytes), FDiskExisted, FEncoding});
        }
    } catch (...) {
        TraceCaught();
    }
}

bool TMRUList::TFileStamp::operator==(const TFileStamp& other) const {
    return Known && other.Known && Exists == other.Exists && Size == other.Size &&
        ::CompareFileTime(&Created, &other.Created) == 0 && ::CompareFileTime(&Written, &other.Written) == 0;
}

TMRUList::TFileStamp TMRUList::StampOf(const std::wstring& fileName) {
    TFileStamp stamp;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!::GetFileAttributesExW(fileName.c_str(), GetFileExInfoStandard, &data)) {
        const DWORD error = ::GetLastError();
        // Only a file known to be missing is a state; any other failure says nothing.
        stamp.Known = error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
        return stamp;
    }
    stamp.Known = true;
    stamp.Exists = !(data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY);
    if (!stamp.Exists) return stamp;
    stamp.Size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    stamp.Created = data.ftCreationTime;
    stamp.Written = data.ftLastWriteTime;
    return stamp;
}

void TMRUList::Reload() {
    if (Modified) return;
    // Every opening reloads the list; reading and decoding a file that did not change would be
    // disk work on the way to the menu's first paint. A save replaces the file (new creation and
    // write times), and any write moves its write time. Counts left unsaved by another list are
    // taken up as a fresh load would.
    if (FStamp.Known && !HasUnsaved(FFileName) && StampOf(FFileName) == FStamp) {
        Items = FBase;
        DropMissing();
        return;
    }
    Items.clear();
    FBase.clear();
    FDiskBytes.clear();
    FDiskExisted = false;
    FEncoding = TMRUEncoding::Ansi;
    Load();
}

void TMRUList::Load() {
    FStamp = {};
    if (TUnsavedList unsaved; TakeUnsaved(FFileName, unsaved)) {
        Items = std::move(unsaved.Items);
        FBase = std::move(unsaved.Base);
        FDiskBytes = std::move(unsaved.DiskBytes);
        FDiskExisted = unsaved.DiskExisted;
        FEncoding = unsaved.Encoding;
        Modified = true;
    } else {
        // Taken before the read: a write in between makes the next reload read again.
        const TFileStamp stamp = StampOf(FFileName);
        std::string bytes;
        if (!stamp.Exists) {
            FStamp = stamp;
            return;
        }
        if (!ReadWholeFile(FFileName, bytes)) {
            TraceError(::GetLastError());
            return;
        }
        Items = DecodeLines(bytes, &FEncoding);
        FBase = Items;
        FDiskBytes = std::move(bytes);
        FDiskExisted = true;
        FStamp = stamp;
    }
    DropMissing();
}

void TMRUList::DropMissing() {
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
    // Equal counts keep their order, so the line just counted leads its peers.
    SortByCount(Items);
}

std::wstring TMRUList::PathAt(int index) const {
    if (index < 0 || index >= Count()) return {};
    return Widen(Parse(Items[static_cast<size_t>(index)]).Path);
}

int TMRUList::CountAt(int index) const {
    if (index < 0 || index >= Count()) return 0;
    return Parse(Items[static_cast<size_t>(index)]).Count;
}

bool TMRUList::Save() {
    std::vector<std::wstring> lines = Items;
    // Two instances (two log-ons of one roaming profile, or an old and a new build) may keep the
    // same file: what the other wrote since our load is merged, not overwritten.
    std::string now;
    if (IsExistingFile(FFileName) && ReadWholeFile(FFileName, now) && (!FDiskExisted || now != FDiskBytes))
        lines = MergeMRULines(DecodeLines(now, nullptr), FBase, Items);
    std::string bytes = EncodeMRULines(lines, FEncoding);
    if (!WriteFileReplacing(FFileName, bytes)) return false;
    FStamp = {}; // the file is this list's now, but read again at the next reload all the same
    Items = lines;
    FBase = std::move(lines);
    FDiskBytes = std::move(bytes);
    FDiskExisted = true;
    return true;
}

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
        (void)WriteFileReplacing(Settings->MRUFile, EncodeMRULines(lines, TMRUEncoding::Ansi));
    } catch (...) {
        TraceCaught();
    }
}

} // namespace qmo
