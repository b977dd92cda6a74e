/*
 * Reads program icons on a background loader thread and caches them in two image lists, one per
 * size. IndexOf looks up an entry by lower-cased path, queues a request when the entry is unread
 * or stale, and answers at once with the cached or generic index. The loader takes up to eight
 * requests at a time, reads each with ReadProgramIcon and hands the batch through Synchronize to
 * Deliver. Deliver adds the icons to the lists, shares one image per icon source and then tells
 * the listeners. Draw paints from the lists and keeps each large picture as a premultiplied-alpha
 * bitmap.
 */
#include "shell/IconCache.h"

#include "shell/ShellExecute.h"
#include "shell/ShellUtils.h"
#include "sysutil/SystemInfo.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"
#include "ui/BufferedPaint.h"
#include "ui/SourceDC.h"
#include "ui/Thread.h"

#include "UniqueHandle.h"

#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <unordered_map>
#include <vector>

namespace qmo {

namespace {

// The slot of a size in the per-size arrays below.
constexpr int Slot(TIconSize size) { return static_cast<int>(size); }

// Only text containing '%' is expanded. The API's count includes the terminator, so got - 1 trims
// it. A zero result (failure) or a count larger than the 32768-character buffer returns the text
// unchanged.
std::wstring Expanded(const std::wstring& text) {
    if (text.find(L'%') == std::wstring::npos) return text;
    std::wstring buffer(32768, L'\0');
    const DWORD got = ::ExpandEnvironmentStringsW(text.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
    if (got == 0 || got > buffer.size()) return text;
    buffer.resize(got - 1);
    return buffer;
}

std::wstring LowerExtension(const std::wstring& path) {
    const size_t slash = path.find_last_of(L"\\/");
    const size_t dot = path.find_last_of(L'.');
    // A dot before the last slash belongs to a folder name: "C:\a.b\file" gives "", while
    // "C:\x\App.EXE" gives ".exe".
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return {};
    return LowerAllLetters(path.substr(dot));
}

// Files whose own resources hold their icons.
bool HasOwnIcons(const std::wstring& path) {
    const std::wstring ext = LowerExtension(path);
    return ext == L".exe" || ext == L".dll" || ext == L".ico" || ext == L".cpl" || ext == L".scr";
}

HICON ExtractAt(const std::wstring& file, int index, int size, std::wstring& source) {
    if (file.empty()) return nullptr;
    HICON icon = nullptr;
    UINT id = 0;
    const UINT got = ::PrivateExtractIconsW(file.c_str(), index, size, size, &icon, &id, 1, LR_DEFAULTCOLOR);
    // Both 0 and 0xFFFFFFFF are treated as no icon.
    if (got == 0 || got == 0xFFFFFFFF || !icon) return nullptr;
    // The source names both file and index, for example "c:\app\x.exe,0". Deliver uses it so that
    // every shortcut drawing from the same resource shares one image.
    source = LowerAllLetters(file) + L"," + std::to_wstring(index);
    return icon;
}

HICON ShellIcon(const std::wstring& path, int size) {
    SHFILEINFOW info{};
    // The shell offers only its small and large sizes, so any request up to the scaled 16 pixels
    // takes the small one.
    const UINT flags = SHGFI_ICON | (size <= ScaleX(16) ? SHGFI_SMALLICON : SHGFI_LARGEICON);
    if (!ShellGetFileInfo(path.c_str(), 0, &info, sizeof(info), flags)) return nullptr;
    return info.hIcon;
}

HICON ShortcutIcon(const std::wstring& path, int size, std::wstring& source) {
    qmo::TComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())))
        return nullptr;
    auto file = link.Query<IPersistFile>();
    if (!file || FAILED(file->Load(path.c_str(), STGM_READ))) return nullptr;
    wchar_t location[MAX_PATH] = {};
    int index = 0;
    // The shortcut's own icon location comes first. It may hold environment variables, hence
    // Expanded.
    if (SUCCEEDED(link->GetIconLocation(location, MAX_PATH, &index)) && location[0])
        if (HICON icon = ExtractAt(Expanded(location), index, size, source)) return icon;
    wchar_t target[MAX_PATH] = {};
    if (FAILED(link->GetPath(target, MAX_PATH, nullptr, 0)) || !target[0]) return nullptr;
    const std::wstring resolved = Expanded(target);
    if (HasOwnIcons(resolved))
        if (HICON icon = ExtractAt(resolved, 0, size, source)) return icon;
    // A target that no longer exists gives null rather than the shell's guess for a missing path.
    if (::GetFileAttributesW(resolved.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
    return ShellIcon(resolved, size);
}

// A folder's own icon, when its desktop.ini names one and counts (the folder marked read-only or
// system), and the file it names may be opened (DesktopIniModulePath); otherwise the generic
// folder icon serves. The desktop.ini is looked for only in a marked folder.
HICON FolderIcon(const std::wstring& path, int size, std::wstring& source) {
    std::wstring folder = path;
    if (folder.empty() || folder.back() != L'\\') folder += L'\\';
    if (!HonoursDesktopIni(::GetFileAttributesW(folder.c_str()))) return nullptr;
    const std::wstring ini = folder + L"desktop.ini";
    if (::GetFileAttributesW(ini.c_str()) == INVALID_FILE_ATTRIBUTES) return nullptr;
    wchar_t value[MAX_PATH + 16] = {};
    ::GetPrivateProfileStringW(L".ShellClassInfo", L"IconResource", L"", value, MAX_PATH + 16, ini.c_str());
    std::wstring file = value;
    int index = 0;
    // IconResource reads as "file,index" and is split at the last comma, so "shell32.dll,-4" gives
    // file "shell32.dll" and index -4.
    if (const size_t comma = file.find_last_of(L','); comma != std::wstring::npos) {
        index = _wtoi(file.c_str() + comma + 1);
        file.resize(comma);
    }
    // Without a file from IconResource, the IconFile and IconIndex keys name the file and index
    // separately.
    if (file.empty()) {
        ::GetPrivateProfileStringW(L".ShellClassInfo", L"IconFile", L"", value, MAX_PATH + 16, ini.c_str());
        file = value;
        index = static_cast<int>(::GetPrivateProfileIntW(L".ShellClassInfo", L"IconIndex", 0, ini.c_str()));
    }
    if (file.empty()) return nullptr;
    // A relative icon file is the folder's own.
    return ExtractAt(DesktopIniModulePath(file, folder), index, size, source);
}

// The request carries everything the loader needs, so the loader never touches the cache state.
// Key finds the entry again on delivery, and WriteTime is stored with the entry once the request
// is answered.
struct TRequest {
    std::wstring Key; // lower-case path
    std::wstring Path;
    bool Folder = false;
    TIconSize Size = TIconSize::Small;
    int Pixels = 16;
    uint64_t WriteTime = 0;
};

// Icon is null when reading failed. Source is empty when the shell's icon was used, and such an
// icon is never shared.
struct TResult {
    TRequest Request;
    qmo::TIcon Icon;
    std::wstring Source;
};

} // namespace

HICON ReadProgramIcon(const std::wstring& path, bool folder, int size, std::wstring& source) {
    source.clear();
    try {
        if (folder) return FolderIcon(path, size, source);
        if (LowerExtension(path) == L".lnk") {
            if (HICON icon = ShortcutIcon(path, size, source)) return icon;
            // The fallback to the shell's icon has no shareable source, so source is left empty.
            source.clear();
        } else if (HasOwnIcons(path)) {
            if (HICON icon = ExtractAt(path, 0, size, source)) return icon;
            source.clear();
        }
        return ShellIcon(path, size);
    } catch (...) {
        TraceCaught();
        return nullptr;
    }
}

struct TIconCache::TState {
    struct TEntry {
        // Pending blocks a second request for the same key while one is queued. WriteTime records
        // the file state the current Index was read for.
        int Index = -1; // -1: never read yet
        uint64_t WriteTime = 0;
        bool Pending = false;
    };

    class TLoader : public TThread {
    public:
        // FWake is auto-reset, so one SetEvent wakes one wait, however many requests were queued.
        explicit TLoader(TState& state) : FState(state), FWake(::CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
        ~TLoader() override {
            Terminate();
            WaitFor();
        }

        // False once the loader has ended for want of work: a new one must take the request.
        bool Queue(TRequest& request) {
            {
                qmo::TLock lock(FLock);
                // FIdleEnded is set under this same lock after the loader saw an empty queue. A
                // request is therefore either queued before the loader decides to end, or refused.
                if (FIdleEnded) return false;
                FQueue.push_back(std::move(request));
            }
            ::SetEvent(FWake.Get());
            return true;
        }

        size_t Pending() {
            qmo::TLock lock(FLock);
            // The batch being read counts too, so the figure stays above zero until Deliver has
            // run. FInFlight is cleared only after Synchronize returns.
            return FQueue.size() + FInFlight;
        }

    protected:
        void Execute() override {
            // Icons are decoration: the menu's own work and the user's programs come first.
            ::SetThreadPriority(::GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
            // ReadProgramIcon expects COM initialised by its caller, for the shell link object and
            // the shell calls.
            qmo::TComInit com(COINIT_APARTMENTTHREADED);
            const HANDLE waits[] = {FWake.Get(), StopEvent()};
            while (!Terminated()) {
                std::vector<TRequest> batch;
                {
                    qmo::TLock lock(FLock);
                    // Small batches: the first rows' icons arrive without waiting for the rest.
                    while (!FQueue.empty() && batch.size() < 8) {
                        batch.push_back(std::move(FQueue.front()));
                        FQueue.pop_front();
                    }
                    FInFlight = batch.size();
                }
                if (batch.empty()) {
                    // Under Wine a waiting thread keeps about 1 MB resident: one with nothing to
                    // do for a while ends, and the next request starts another.
                    if (::WaitForMultipleObjects(2, waits, FALSE, kIdleEndMs) == WAIT_TIMEOUT) {
                        qmo::TLock lock(FLock);
                        // The queue is checked again under the lock: a request that arrived just
                        // as the wait timed out keeps the thread running.
                        if (FQueue.empty()) {
                            FIdleEnded = true;
                            return;
                        }
                    }
                    continue;
                }
                std::vector<TResult> results;
                results.reserve(batch.size());
                for (TRequest& request : batch) {
                    // Leaving here drops the rest of the batch unanswered; IndexOf clears the
                    // Pending flags once it sees the loader finished.
                    if (Terminated()) return;
                    TResult result;
                    result.Icon.Reset(ReadProgramIcon(request.Path, request.Folder, request.Pixels, result.Source));
                    result.Request = std::move(request);
                    results.push_back(std::move(result));
                }
                (void)Synchronize([&] { FState.Deliver(results); });
                qmo::TLock lock(FLock);
                FInFlight = 0;
            }
        }
        // Setting the wake event ends a pending wait, so the loop sees Terminated without waiting
        // out kIdleEndMs.
        void TerminatedSet() override { ::SetEvent(FWake.Get()); }

    private:
        TState& FState;
        qmo::TKernelHandle FWake;
        qmo::TCriticalSection FLock;
        std::deque<TRequest> FQueue;
        size_t FInFlight = 0;
        bool FIdleEnded = false;
        static constexpr DWORD kIdleEndMs = 5000;
    };

    // Lists, Pixels, Entries and Sources are each indexed by Slot(size).
    HIMAGELIST Lists[2] = {};
    int Pixels[2] = {};
    std::unordered_map<std::wstring, TEntry> Entries[2];
    // Maps a lower-cased "file,index" source to the image index already holding that picture.
    std::unordered_map<std::wstring, int> Sources[2];
    // Keyed by subscription id.
    std::map<int, std::function<void()>> Listeners;
    std::unique_ptr<TLoader> Loader;
    std::unordered_map<int, qmo::TGdiBitmap> KeptLarge; // by index; an index's picture never changes once drawn

    TState() {
        Pixels[Slot(TIconSize::Small)] = ScaleX(16);
        Pixels[Slot(TIconSize::Large)] = ScaleX(32);
        for (int size : {Slot(TIconSize::Small), Slot(TIconSize::Large)}) {
            Lists[size] = ::ImageList_Create(Pixels[size], Pixels[size], ILC_COLOR32 | ILC_MASK, 16, 64);
            if (!Lists[size]) continue;
            ::ImageList_SetImageCount(Lists[size], 2);
            for (const bool folder : {false, true}) {
                qmo::TIcon icon(GenericIcon(folder, size == Slot(TIconSize::Small), Pixels[size]));
                if (icon) ::ImageList_ReplaceIcon(Lists[size], folder ? kFolderIndex : kDocumentIndex, icon.Get());
            }
        }
    }

    // The shell's generic document or folder icon. Read from where the shell keeps it rather than
    // asked of the shell by file type, which builds the shell's system image lists in the process
    // for good (under Wine 0.8 MB, with a 256-pixel list among them) for two pictures.
    static HICON GenericIcon(bool folder, bool small, int pixels) {
        std::wstring source;
        // Wine names the document icon for both stock pictures; the folder is asked by location first.
        SHFILEINFOW info{};
        if (folder &&
            ShellGetFileInfo(L"folder", FILE_ATTRIBUTE_DIRECTORY, &info, sizeof(info),
                             SHGFI_ICONLOCATION | SHGFI_USEFILEATTRIBUTES) &&
            info.szDisplayName[0])
            if (HICON icon = ExtractAt(Expanded(info.szDisplayName), info.iIcon, pixels, source)) return icon;
        SHSTOCKICONINFO stock{};
        stock.cbSize = sizeof(stock);
        if (SUCCEEDED(::SHGetStockIconInfo(folder ? SIID_FOLDER : SIID_DOCNOASSOC, SHGSI_ICONLOCATION, &stock)) &&
            stock.szPath[0])
            if (HICON icon = ExtractAt(Expanded(stock.szPath), stock.iIcon, pixels, source)) return icon;
        // The last resort asks the shell by file attributes alone, so no real file is needed.
        const UINT flags = SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | (small ? SHGFI_SMALLICON : 0);
        if (!ShellGetFileInfo(folder ? L"folder" : L"file", folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL,
                              &info, sizeof(info), flags))
            return nullptr;
        return info.hIcon;
    }

    // Picture `index` as ImageList_Draw renders it, with premultiplied alpha: drawn once over black
    // and once over white, the difference is how much of the background shows through.
    static HBITMAP KeepPicture(HIMAGELIST list, int index, int pixels) {
        void* onBlack = nullptr;
        void* onWhite = nullptr;
        qmo::TGdiBitmap black(CreateDib32(pixels, pixels, &onBlack));
        qmo::TGdiBitmap white(CreateDib32(pixels, pixels, &onWhite));
        if (!black || !white) return nullptr;
        const size_t bytes = static_cast<size_t>(pixels) * pixels * 4;
        std::memset(onBlack, 0x00, bytes);
        std::memset(onWhite, 0xFF, bytes);
        for (HBITMAP bitmap : {black.Get(), white.Get()}) {
            const TSourceDC canvas(bitmap);
            if (!canvas || !::ImageList_Draw(list, index, canvas.Get(), 0, 0, ILD_TRANSPARENT)) return nullptr;
        }
        ::GdiFlush();
        auto* b = static_cast<uint8_t*>(onBlack);
        const auto* w = static_cast<const uint8_t*>(onWhite);
        for (size_t i = 0; i < bytes; i += 4) {
            int through = 0;
            // Bytes are blue, green, red, alpha. For a fully opaque pixel, black and white give
            // equal colours, so alpha is 255. For a clear pixel, black gives 0 and white gives
            // 255, so through is 765, alpha is 0 and the colour is 0. For a half-covered pixel, 64
            // over black and 191 over white give alpha 128, and the colour stays 64.
            for (size_t c = 0; c < 3; ++c) through += std::max(0, w[i + c] - b[i + c]);
            const int alpha = 255 - through / 3;
            b[i + 3] = static_cast<uint8_t>(alpha);
            // Clamping each colour to alpha keeps the premultiplied rule that no channel exceeds
            // alpha, which AlphaBlend with AC_SRC_ALPHA relies on.
            for (size_t c = 0; c < 3; ++c) b[i + c] = static_cast<uint8_t>(std::min<int>(b[i + c], alpha));
        }
        return black.Release();
    }

    ~TState() {
        // The loader is stopped and joined (its destructor terminates and waits) before the lists
        // it delivers into are destroyed.
        Loader.reset();
        for (HIMAGELIST list : Lists)
            if (list) ::ImageList_Destroy(list);
    }

    void Deliver(std::vector<TResult>& results) {
        for (TResult& result : results) {
            const TRequest& request = result.Request;
            const int size = Slot(request.Size);
            auto found = Entries[size].find(request.Key);
            if (found == Entries[size].end()) continue;
            TEntry& entry = found->second;
            entry.Pending = false;
            // Pending is cleared and the write time stored even on failure. A file whose icon
            // cannot be read is therefore not asked for again until its write time changes.
            entry.WriteTime = request.WriteTime;
            if (!result.Icon || !Lists[size]) {
                // A failed read keeps an earlier picture if there is one; otherwise the entry
                // settles on the generic index, which also counts as read.
                if (entry.Index < 0) entry.Index = request.Folder ? kFolderIndex : kDocumentIndex;
                continue;
            }
            if (!result.Source.empty()) {
                auto shared = Sources[size].find(result.Source);
                if (shared != Sources[size].end()) {
                    // The same source already has an image, so this entry points at it and the
                    // freshly read icon is not added.
                    entry.Index = shared->second;
                    continue;
                }
            }
            // Index -1 appends a new image at the end of the list.
            const int index = ::ImageList_ReplaceIcon(Lists[size], -1, result.Icon.Get());
            if (index < 0) {
                if (entry.Index < 0) entry.Index = request.Folder ? kFolderIndex : kDocumentIndex;
                continue;
            }
            entry.Index = index;
            if (!result.Source.empty()) Sources[size].emplace(result.Source, index);
        }
        // A listener may unsubscribe (its window closing) while being told.
        const auto listeners = Listeners;
        for (const auto& [id, listener] : listeners)
            if (Listeners.count(id) && listener) listener();
    }
};

namespace {
TIconCache* Cache = nullptr;
// Never reused, also across caches: an old subscription cannot end a newer one.
int NextListener = 1;
} // namespace

TIconCache::TIconCache() : F(std::make_unique<TState>()) {}

TIconCache::~TIconCache() = default;

TIconCache& TIconCache::Instance() {
    // Created at the first call. Shutdown deletes it and resets the pointer, so the next call
    // builds a new cache.
    if (!Cache) Cache = new TIconCache();
    return *Cache;
}

void TIconCache::Shutdown() { delete std::exchange(Cache, nullptr); }

void TIconCache::Draw(TIconSize size, int index, HDC dc, int x, int y) {
    HIMAGELIST list = F->Lists[Slot(size)];
    if (!list) return;
    // Only large pictures with a valid index take the kept path. A failed KeepPicture is stored as
    // a null bitmap, so it is not retried. That case, and a failed AlphaBlend, fall back to
    // ImageList_Draw.
    if (size == TIconSize::Large && index >= 0 && index < ::ImageList_GetImageCount(list)) {
        auto kept = F->KeptLarge.find(index);
        if (kept == F->KeptLarge.end())
            kept = F->KeptLarge.emplace(index, qmo::TGdiBitmap(TState::KeepPicture(list, index, F->Pixels[Slot(size)])))
                       .first;
        if (kept->second) {
            const TSourceDC source(kept->second.Get());
            const BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
            const int pixels = F->Pixels[Slot(size)];
            if (source && ::GdiAlphaBlend(dc, x, y, pixels, pixels, source.Get(), 0, 0, pixels, pixels, blend)) return;
        }
    }
    ::ImageList_Draw(list, index, dc, x, y, ILD_TRANSPARENT);
}

HIMAGELIST TIconCache::Images(TIconSize size) const noexcept { return F->Lists[Slot(size)]; }

int TIconCache::IconWidth(TIconSize size) const noexcept { return F->Pixels[Slot(size)]; }

int TIconCache::IndexOf(const std::wstring& path, bool folder, TIconSize size, uint64_t writeTime) {
    const int placeholder = folder ? kFolderIndex : kDocumentIndex;
    if (path.empty()) return placeholder;
    std::wstring key = LowerAllLetters(path);
    // operator[] creates a fresh entry with Index -1 for an unseen path.
    TState::TEntry& entry = F->Entries[Slot(size)][key];
    // Suppose the entry was read with WriteTime 100. A caller passing 100 finds it current; 200
    // makes it stale and queues a reread; 0 finds it current whenever any index exists.
    const bool current = entry.Index >= 0 && (writeTime == 0 || entry.WriteTime == writeTime);
    if (F->Loader && F->Loader->Finished()) {
        // Ended idle, or stopped from outside (the program's threads told to end), when what it
        // had queued is lost.
        F->Loader.reset();
        // Clearing every Pending flag lets requests lost with the old loader be queued again by
        // later calls.
        for (auto& entries : F->Entries)
            for (auto& [path, e] : entries) e.Pending = false;
    }
    if (!current && !entry.Pending) {
        entry.Pending = true;
        TRequest request{std::move(key), path, folder, size, F->Pixels[Slot(size)], writeTime};
        // Queue moves the request only when it accepts it, so a refused request is still whole for
        // the new loader.
        if (!F->Loader || !F->Loader->Queue(request)) {
            F->Loader = TThread::StartNew<TState::TLoader>(*F);
            (void)F->Loader->Queue(request);
        }
    }
    // A changed file keeps showing its old icon until the new one is read.
    return entry.Index >= 0 ? entry.Index : placeholder;
}

int TIconCache::Subscribe(std::function<void()> onIconsArrived) {
    // Ids only increase, so an id is never handed out twice.
    const int id = NextListener++;
    F->Listeners.emplace(id, std::move(onIconsArrived));
    return id;
}

void TIconCache::Unsubscribe(int subscription) { F->Listeners.erase(subscription); }

// Zero while no loader exists, including after an idle loader has been reset.
size_t TIconCache::PendingCount() const { return F->Loader ? F->Loader->Pending() : 0; }

} // namespace qmo
