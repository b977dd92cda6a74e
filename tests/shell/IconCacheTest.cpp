// The programs' own icons: what each kind of entry shows, read through the real shell and files
// of this build (the tray program has an icon of its own), and the cache that lists share.
#include "shell/IconCache.h"
#include "ui/Application.h"
#include "ui/BufferedPaint.h"

#include "support/MessagePump.h"
#include "support/ModuleCopies.h"
#include "support/ScratchFiles.h"
#include "support/TestPrograms.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace qmo;

namespace {

// The icon's pixels as drawn on black and on white (so the mask counts too).
std::vector<uint32_t> Pixels(HICON icon, int size) {
    std::vector<uint32_t> all;
    for (COLORREF background : {RGB(0, 0, 0), RGB(255, 255, 255)}) {
        void* bits = nullptr;
        qmo::TGdiBitmap bitmap(CreateDib32(size, size, &bits));
        qmo::TMemoryDC dc(::CreateCompatibleDC(nullptr));
        qmo::TSelectObject select(dc.Get(), bitmap.Get());
        qmo::TGdiBrush brush(::CreateSolidBrush(background));
        RECT r{0, 0, size, size};
        ::FillRect(dc.Get(), &r, brush.Get());
        ::DrawIconEx(dc.Get(), 0, 0, icon, size, size, 0, nullptr, DI_NORMAL);
        ::GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        for (int i = 0; i < size * size; ++i) all.push_back(p[i] & 0xFFFFFF);
    }
    return all;
}

std::vector<uint32_t> ListPixels(HIMAGELIST list, int index, int size) {
    qmo::TIcon icon(::ImageList_GetIcon(list, index, ILD_NORMAL));
    return icon ? Pixels(icon.Get(), size) : std::vector<uint32_t>{};
}

std::vector<uint32_t> FirstIconOf(const std::wstring& file, int index, int size) {
    HICON icon = nullptr;
    UINT id = 0;
    if (::PrivateExtractIconsW(file.c_str(), index, size, size, &icon, &id, 1, 0) != 1 || !icon) return {};
    qmo::TIcon owner(icon);
    return Pixels(icon, size);
}

// A folder with a UTF-16 desktop.ini, marked system (as setup programs mark it) or not.
void MakeFolderWithIni(const std::wstring& folder, const std::wstring& ini, bool marked) {
    ::CreateDirectoryW(folder.c_str(), nullptr);
    const std::wstring text = L"\xFEFF" + ini;
    qmo::TKernelHandle f(::CreateFileW((folder + L"\\desktop.ini").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM, nullptr));
    DWORD written = 0;
    ::WriteFile(f.Get(), text.data(), static_cast<DWORD>(text.size() * sizeof(wchar_t)), &written, nullptr);
    if (marked) ::SetFileAttributesW(folder.c_str(), FILE_ATTRIBUTE_SYSTEM);
}

bool MakeShortcut(const std::wstring& file, const std::wstring& target, const std::wstring& iconFile = L"",
                  int iconIndex = 0) {
    qmo::TComPtr<IShellLinkW> link;
    if (FAILED(::CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW, link.PutVoid())))
        return false;
    link->SetPath(target.c_str());
    if (!iconFile.empty()) link->SetIconLocation(iconFile.c_str(), iconIndex);
    auto persist = link.Query<IPersistFile>();
    return persist && SUCCEEDED(persist->Save(file.c_str(), TRUE));
}

std::wstring SystemFile(const wchar_t* name) {
    wchar_t folder[MAX_PATH] = {};
    ::GetSystemDirectoryW(folder, MAX_PATH);
    return std::wstring(folder) + L"\\" + name;
}

class IconCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        Application.Initialize();
        Root = testsupport::FreshScratchFolder(L"qmo-icon-cache");
        ASSERT_FALSE(Root.empty());
        Tray = testsupport::TrayExe();
        ASSERT_NE(INVALID_FILE_ATTRIBUTES, ::GetFileAttributesW(Tray.c_str())) << "build the tray program first";
        TrayIcon = FirstIconOf(Tray, 0, Small);
        ASSERT_FALSE(TrayIcon.empty());
    }
    void TearDown() override {
        TIconCache::Shutdown();
        testsupport::DeleteTree(Root);
    }

    const int Small = 16;
    qmo::TComInit Com;
    std::wstring Root, Tray;
    std::vector<uint32_t> TrayIcon;
    // A folder's icon may come only from below the Windows and Program Files folders.
    std::unique_ptr<testsupport::TModuleCopies> TrayCopies;
    const std::wstring& TrustedTray() {
        if (!TrayCopies) TrayCopies = std::make_unique<testsupport::TModuleCopies>(Tray);
        return TrayCopies->InProgramFiles();
    }
};

TEST_F(IconCacheTest, EachKindOfEntryShowsTheIconExplorerWould) {
    const std::wstring shell32 = SystemFile(L"shell32.dll");
    ASSERT_TRUE(MakeShortcut(Root + L"Tray.lnk", Tray));
    ASSERT_TRUE(MakeShortcut(Root + L"Named icon.lnk", Tray, shell32, 3));
    ASSERT_TRUE(MakeShortcut(Root + L"Gone.lnk", Root + L"no such program.exe"));
    ASSERT_FALSE(TrustedTray().empty());
    MakeFolderWithIni(Root + L"Own icon", L"[.ShellClassInfo]\r\nIconResource=" + TrustedTray() + L",0\r\n", true);
    ::CreateDirectoryW((Root + L"Plain").c_str(), nullptr);
    qmo::TKernelHandle f(
        ::CreateFileW((Root + L"notes.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr));
    f.Reset();

    struct TCase {
        std::wstring Path;
        bool Folder;
        std::vector<uint32_t> Expected; // empty: no icon of its own (the list shows a generic one)
    } cases[] = {
        {Root + L"Tray.lnk", false, TrayIcon}, // the target's first icon
        {Root + L"Named icon.lnk", false, FirstIconOf(shell32, 3, Small)}, // the shortcut's icon location
        {Tray, false, TrayIcon}, // a program's own first icon
        {Root + L"Own icon", true, TrayIcon}, // a folder's desktop.ini icon
        {Root + L"Plain", true, {}},
    };
    ASSERT_FALSE(cases[1].Expected.empty());
    ASSERT_NE(TrayIcon, cases[1].Expected);
    for (const TCase& c : cases) {
        std::wstring source;
        qmo::TIcon icon(ReadProgramIcon(c.Path, c.Folder, Small, source));
        if (c.Expected.empty()) {
            EXPECT_FALSE(icon) << c.Path.c_str();
            continue;
        }
        ASSERT_TRUE(icon) << c.Path.c_str();
        EXPECT_EQ(c.Expected, Pixels(icon.Get(), Small)) << c.Path.c_str();
        EXPECT_FALSE(source.empty()) << c.Path.c_str();
    }
    // A shortcut whose program is gone, and a document, show the shell's icon for their kind.
    for (const std::wstring& path : {Root + L"Gone.lnk", Root + L"notes.txt"}) {
        std::wstring source = L"x";
        qmo::TIcon icon(ReadProgramIcon(path, false, Small, source));
        EXPECT_TRUE(icon) << path.c_str();
        EXPECT_TRUE(source.empty()) << path.c_str();
    }
}

// The icon a desktop.ini names counts only in a folder marked read-only or system, and comes only
// from a file below the Windows or Program Files folders. Every file named here holds the icon and
// the system reads it (the test reads each itself first); only the folder's mark or the file's
// place keeps it closed.
TEST_F(IconCacheTest, AFolderIconComesFromAMarkedFolderAndATrustedFileOnly) {
    ASSERT_FALSE(TrustedTray().empty());
    const std::wstring& share = TrayCopies->OnShare();
    if (share.empty()) GTEST_SKIP() << "no Wine prefix to serve \\\\127.0.0.1";
    const std::wstring& outside = TrayCopies->Outside();
    const std::wstring trustedFolder = TrustedTray().substr(0, TrustedTray().rfind(L'\\') + 1);
    const std::wstring system = SystemFile(L"shell32.dll");
    struct TCase {
        std::wstring Folder;
        std::wstring Named; // the file the system would read the icon from
        std::wstring Ini;
        bool Marked;
        bool Shown;
    } cases[] = {
        {Root + L"Trusted", TrustedTray(), L"IconResource=" + TrustedTray() + L",0", true, true},
        {Root + L"Icon file", TrustedTray(), L"IconFile=" + TrustedTray() + L"\r\nIconIndex=0", true, true},
        {Root + L"System file", system, L"IconResource=%SystemRoot%\\system32\\shell32.dll,3", true, true},
        {trustedFolder + L"Own file", trustedFolder + L"Own file\\tray.exe", L"IconResource=tray.exe,0", true, true},
        {Root + L"Unmarked", TrustedTray(), L"IconResource=" + TrustedTray() + L",0", false, false},
        {Root + L"Share", share, L"IconResource=" + share + L",0", true, false},
        {Root + L"Outside", outside, L"IconResource=" + outside + L",0", true, false},
        {Root + L"Up and out", Root + L"tray.exe", L"IconResource=..\\tray.exe,0", true, false},
        {Root + L"Own file", Root + L"Own file\\tray.exe", L"IconResource=tray.exe,0", true, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.Folder));
        MakeFolderWithIni(c.Folder, L"[.ShellClassInfo]\r\n" + c.Ini + L"\r\n", c.Marked);
        if (c.Named != system && c.Named != TrustedTray() && c.Named != share && c.Named != outside) {
            ASSERT_TRUE(::CopyFileW(Tray.c_str(), c.Named.c_str(), FALSE));
        }
        ASSERT_FALSE(FirstIconOf(c.Named, c.Named == system ? 3 : 0, Small).empty()) << "the system cannot read it";
        std::wstring source;
        qmo::TIcon icon(ReadProgramIcon(c.Folder, true, Small, source));
        EXPECT_EQ(c.Shown, static_cast<bool>(icon));
        if (icon && c.Named != system) {
            EXPECT_EQ(TrayIcon, Pixels(icon.Get(), Small));
        }
    }
}

TEST_F(IconCacheTest, ListsGetTheIconsFromTheLoaderAndShareOneImagePerSource) {
    ASSERT_TRUE(MakeShortcut(Root + L"One.lnk", Tray));
    ASSERT_TRUE(MakeShortcut(Root + L"Two.lnk", Tray));
    TIconCache& cache = TIconCache::Instance();
    ASSERT_NE(nullptr, cache.Images(TIconSize::Small));
    ASSERT_EQ(Small, cache.IconWidth(TIconSize::Small));
    int arrivals = 0;
    const int subscription = cache.Subscribe([&] { ++arrivals; });

    // Placeholders first: nothing is read on the caller's thread.
    EXPECT_EQ(TIconCache::kDocumentIndex, cache.IndexOf(Root + L"One.lnk", false, TIconSize::Small, 1));
    EXPECT_EQ(TIconCache::kFolderIndex, cache.IndexOf(Root, true, TIconSize::Small));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return cache.PendingCount() == 0 && arrivals > 0; }));
    const int one = cache.IndexOf(Root + L"One.lnk", false, TIconSize::Small, 1);
    EXPECT_GT(one, TIconCache::kFolderIndex);
    EXPECT_EQ(TrayIcon, ListPixels(cache.Images(TIconSize::Small), one, Small));
    EXPECT_EQ(TIconCache::kFolderIndex, cache.IndexOf(Root, true, TIconSize::Small));

    // Another shortcut to the same program shares the image; a path in another letter case is
    // the same entry.
    (void)cache.IndexOf(Root + L"Two.lnk", false, TIconSize::Small);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return cache.PendingCount() == 0; }));
    EXPECT_EQ(one, cache.IndexOf(Root + L"Two.lnk", false, TIconSize::Small));
    EXPECT_EQ(one, cache.IndexOf(Root + L"ONE.LNK", false, TIconSize::Small, 1));
    const int count = ::ImageList_GetImageCount(cache.Images(TIconSize::Small));

    // A changed file is read again, showing its old icon meanwhile; the large list is its own.
    EXPECT_EQ(one, cache.IndexOf(Root + L"One.lnk", false, TIconSize::Small, 2));
    EXPECT_TRUE(testsupport::PumpUntil([&] { return cache.PendingCount() == 0; }));
    EXPECT_EQ(one, cache.IndexOf(Root + L"One.lnk", false, TIconSize::Small, 2));
    EXPECT_EQ(count, ::ImageList_GetImageCount(cache.Images(TIconSize::Small)));
    (void)cache.IndexOf(Root + L"One.lnk", false, TIconSize::Large);
    EXPECT_TRUE(testsupport::PumpUntil([&] { return cache.PendingCount() == 0; }));
    const int large = cache.IndexOf(Root + L"One.lnk", false, TIconSize::Large);
    EXPECT_EQ(FirstIconOf(Tray, 0, cache.IconWidth(TIconSize::Large)),
              ListPixels(cache.Images(TIconSize::Large), large, cache.IconWidth(TIconSize::Large)));
    cache.Unsubscribe(subscription);
}

// The cache draws a picture as the image list would, over any background, the first time (when
// it keeps the picture) and after.
TEST_F(IconCacheTest, DrawnPicturesLookAsTheImageListDrawsThem) {
    ASSERT_TRUE(MakeShortcut(Root + L"One.lnk", Tray));
    TIconCache& cache = TIconCache::Instance();
    (void)cache.IndexOf(Root + L"One.lnk", false, TIconSize::Large);
    ASSERT_TRUE(testsupport::PumpUntil([&] { return cache.PendingCount() == 0; }));
    const int loaded = cache.IndexOf(Root + L"One.lnk", false, TIconSize::Large);
    ASSERT_GT(loaded, TIconCache::kFolderIndex);

    auto render = [](COLORREF background, const std::function<void(HDC)>& draw) {
        void* bits = nullptr;
        qmo::TGdiBitmap bitmap(CreateDib32(48, 48, &bits));
        qmo::TMemoryDC dc(::CreateCompatibleDC(nullptr));
        qmo::TSelectObject select(dc.Get(), bitmap.Get());
        qmo::TGdiBrush brush(::CreateSolidBrush(background));
        RECT r{0, 0, 48, 48};
        ::FillRect(dc.Get(), &r, brush.Get());
        draw(dc.Get());
        ::GdiFlush();
        const auto* p = static_cast<const uint32_t*>(bits);
        return std::vector<uint32_t>(p, p + 48 * 48);
    };
    for (const TIconSize size : {TIconSize::Large, TIconSize::Small}) {
        for (const int index : {TIconCache::kDocumentIndex, TIconCache::kFolderIndex, loaded}) {
            if (size == TIconSize::Small && index == loaded) continue;
            for (const COLORREF background : {RGB(40, 90, 200), RGB(250, 250, 250)}) {
                const auto expected = render(background, [&](HDC dc) {
                    ::ImageList_Draw(cache.Images(size), index, dc, 5, 7, ILD_TRANSPARENT);
                });
                for (int pass = 0; pass < 2; ++pass) {
                    const auto drawn = render(background, [&](HDC dc) { cache.Draw(size, index, dc, 5, 7); });
                    int worst = 0;
                    for (size_t i = 0; i < drawn.size(); ++i)
                        for (int shift : {0, 8, 16})
                            worst = std::max(
                                worst, std::abs(int((drawn[i] >> shift) & 0xFF) - int((expected[i] >> shift) & 0xFF)));
                    EXPECT_LE(worst, 2) << "size " << int(size) << ", index " << index << ", pass " << pass;
                }
            }
        }
    }
}

// The placeholders are the shell's own pictures for a document and a folder, each its own.
TEST_F(IconCacheTest, PlaceholdersAreTheShellsDocumentAndFolderIcons) {
    TIconCache& cache = TIconCache::Instance();
    for (const TIconSize size : {TIconSize::Small, TIconSize::Large}) {
        const int pixels = cache.IconWidth(size);
        std::vector<uint32_t> shell[2];
        for (const bool folder : {false, true}) {
            SHFILEINFOW info{};
            ASSERT_TRUE(::SHGetFileInfoW(
                folder ? L"folder" : L"file", folder ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_NORMAL, &info,
                sizeof(info),
                SHGFI_ICON | SHGFI_USEFILEATTRIBUTES | (size == TIconSize::Small ? SHGFI_SMALLICON : SHGFI_LARGEICON)));
            qmo::TIcon icon(info.hIcon);
            shell[folder] = Pixels(icon.Get(), pixels);
            EXPECT_EQ(
                shell[folder],
                ListPixels(cache.Images(size), folder ? TIconCache::kFolderIndex : TIconCache::kDocumentIndex, pixels))
                << (folder ? "folder" : "document") << " at " << pixels;
        }
        EXPECT_NE(shell[0], shell[1]);
    }
}

} // namespace
