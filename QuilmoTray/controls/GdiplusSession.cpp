/*
 * Loads gdiplus.dll in the constructor, binds seven flat-API entry points into a TApi table,
 * starts GDI+ and keeps its token. The destructor shuts GDI+ down and then frees the library.
 * FillVerticalGradient wraps the DC in a graphics object, builds a tiled vertical line brush,
 * fills one rectangle and deletes both objects. FApi and FToken are set together only at the very
 * end of the constructor, so Ok() is true only when every bind and the startup succeeded.
 */
#include "controls/GdiplusSession.h"

namespace qmo {

namespace {

// The few entry points of GDI+'s flat interface the session uses, with the layouts of their
// arguments as documented.
struct TStartupInput {
    // These defaults request version 1 with GDI+'s own background thread and external codecs left
    // on; the constructor passes them unchanged.
    UINT32 GdiplusVersion = 1;
    void* DebugEventCallback = nullptr;
    BOOL SuppressBackgroundThread = FALSE;
    BOOL SuppressExternalCodecs = FALSE;
};
struct TRectF {
    float X, Y, Width, Height;
};
constexpr int kLinearGradientModeVertical = 1;
constexpr int kWrapModeTile = 0;
constexpr int kOk = 0;

} // namespace

struct TGdiplusSession::TApi {
    // Each signature must match its export exactly: Bind's cast accepts any pointer type, so a
    // mismatch would only show as a broken call.
    int(WINAPI* Startup)(ULONG_PTR*, const TStartupInput*, void*) = nullptr;
    void(WINAPI* Shutdown)(ULONG_PTR) = nullptr;
    int(WINAPI* CreateFromHDC)(HDC, void**) = nullptr;
    int(WINAPI* DeleteGraphics)(void*) = nullptr;
    int(WINAPI* CreateLineBrushFromRect)(const TRectF*, UINT32, UINT32, int, int, void**) = nullptr;
    int(WINAPI* FillRectangle)(void*, void*, float, float, float, float) = nullptr;
    int(WINAPI* DeleteBrush)(void*) = nullptr;
};

namespace {

template <typename T>
bool Bind(HMODULE module, const char* name, T& fn) {
    // GetProcAddress returns a FARPROC, so the result goes through void* to reach the typed
    // pointer; a missing export gives nullptr and false.
    fn = reinterpret_cast<T>(reinterpret_cast<void*>(::GetProcAddress(module, name)));
    return fn != nullptr;
}

} // namespace

TGdiplusSession::TGdiplusSession() {
    // By name from the system folder only: a gdiplus.dll beside the program is never picked up.
    FModule = ::LoadLibraryExW(L"gdiplus.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!FModule) return;
    auto api = std::make_unique<TApi>();
    // If any export is missing, FApi stays null and FToken 0, so Ok() is false; the module stays
    // loaded until the destructor frees it.
    if (!Bind(FModule, "GdiplusStartup", api->Startup) || !Bind(FModule, "GdiplusShutdown", api->Shutdown) ||
        !Bind(FModule, "GdipCreateFromHDC", api->CreateFromHDC) ||
        !Bind(FModule, "GdipDeleteGraphics", api->DeleteGraphics) ||
        !Bind(FModule, "GdipCreateLineBrushFromRect", api->CreateLineBrushFromRect) ||
        !Bind(FModule, "GdipFillRectangle", api->FillRectangle) || !Bind(FModule, "GdipDeleteBrush", api->DeleteBrush))
        return;
    TStartupInput input;
    ULONG_PTR token = 0;
    // On a failed startup the local table is dropped and FToken stays 0.
    if (api->Startup(&token, &input, nullptr) != kOk) return;
    // FApi is set only after a successful startup, so a non-zero FToken always comes with a table,
    // which the destructor relies on.
    FApi = std::move(api);
    FToken = token;
}

TGdiplusSession::~TGdiplusSession() {
    // Shutdown runs before FreeLibrary because the function lives in that module.
    if (FToken) FApi->Shutdown(FToken);
    if (FModule) ::FreeLibrary(FModule);
}

bool TGdiplusSession::FillVerticalGradient(HDC dc, float x, float y, float width, float height, float brushWidth,
                                           float brushHeight, uint32_t from, uint32_t to) const {
    if (!Ok()) return false;
    void* graphics = nullptr;
    // The graphics object is made per call and deleted below on every path that gets past this
    // check.
    if (FApi->CreateFromHDC(dc, &graphics) != kOk || !graphics) return false;
    // The brush rectangle starts at the DC origin, not at (x, y), so with tiling a brushHeight of
    // 20 and a y of 30 starts the fill halfway through a repetition.
    const TRectF area{0, 0, brushWidth, brushHeight};
    void* brush = nullptr;
    bool filled = false;
    if (FApi->CreateLineBrushFromRect(&area, from, to, kLinearGradientModeVertical, kWrapModeTile, &brush) == kOk &&
        brush) {
        filled = FApi->FillRectangle(graphics, brush, x, y, width, height) == kOk;
        // The brush is deleted whether or not the fill succeeded.
        FApi->DeleteBrush(brush);
    }
    FApi->DeleteGraphics(graphics);
    return filled;
}

} // namespace qmo
