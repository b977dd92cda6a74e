// Where the time of one opening of the start menu goes: stages marked from the window's
// construction to its first complete paint, written as one trace line ("StartMenuOpening: ...")
// when a trace file is on, so a slow opening in the field, and the opening benchmark, can tell
// which stage grew. Costs two counter reads per stage when the trace is off. UI thread only.
#pragma once

#include "sysutil/Trace.h"

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace qmo {

class TOpeningTrace {
public:
    TOpeningTrace() {
        ::QueryPerformanceFrequency(&FFrequency);
        ::QueryPerformanceCounter(&FStart);
    }

    // Starts again from now, for a window made long before its opening.
    void Restart() {
        ::QueryPerformanceCounter(&FStart);
        FStages.clear();
        FDone = false;
    }

    // The time since construction (or Restart), under this stage's name.
    void Mark(const wchar_t* stage) {
        if (FDone) return;
        LARGE_INTEGER now{};
        ::QueryPerformanceCounter(&now);
        FStages.push_back({stage, now.QuadPart});
    }

    // Marks the last stage and writes the line, once.
    void Finish(const wchar_t* stage) {
        if (FDone) return;
        Mark(stage);
        FDone = true;
        if (!TraceFileActive()) return;
        std::wstring line;
        long long previous = FStart.QuadPart;
        for (const TStage& s : FStages) {
            wchar_t part[96];
            std::swprintf(part, 96, L"%ls%ls +%.1f ms", line.empty() ? L"" : L", ", s.Name,
                          1000.0 * static_cast<double>(s.At - previous) / static_cast<double>(FFrequency.QuadPart));
            line += part;
            previous = s.At;
        }
        wchar_t total[64];
        std::swprintf(
            total, 64, L"; total %.1f ms",
            1000.0 * static_cast<double>(previous - FStart.QuadPart) / static_cast<double>(FFrequency.QuadPart));
        TraceAt(L"StartMenuOpening", line + total);
    }

private:
    struct TStage {
        const wchar_t* Name;
        long long At;
    };
    LARGE_INTEGER FFrequency{}, FStart{};
    std::vector<TStage> FStages;
    bool FDone = false;
};

} // namespace qmo
