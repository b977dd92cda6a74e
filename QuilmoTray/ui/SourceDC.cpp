#include "ui/SourceDC.h"

namespace qmo {

namespace {

struct TKeptDC {
    qmo::TMemoryDC Dc;
    bool InUse = false;
};

TKeptDC& ThreadKeptDC() {
    thread_local TKeptDC kept;
    return kept;
}

} // namespace

TSourceDC::TSourceDC(HBITMAP bitmap) noexcept {
    TKeptDC& kept = ThreadKeptDC();
    if (!kept.InUse) {
        if (!kept.Dc) kept.Dc.Reset(::CreateCompatibleDC(nullptr));
        if (kept.Dc) {
            kept.InUse = true;
            FKept = true;
            FDc = kept.Dc.Get();
        }
    }
    if (!FDc) {
        FOwn.Reset(::CreateCompatibleDC(nullptr));
        FDc = FOwn.Get();
    }
    if (!FDc || !bitmap) return;
    FOld = ::SelectObject(FDc, bitmap);
    FSelected = FOld != nullptr && FOld != HGDI_ERROR;
}

TSourceDC::~TSourceDC() {
    // The bitmap goes back out of the DC: a bitmap can be selected into one DC at a time.
    if (FSelected) ::SelectObject(FDc, FOld);
    if (FKept) ThreadKeptDC().InUse = false;
}

} // namespace qmo
