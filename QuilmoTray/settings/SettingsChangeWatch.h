// Tells whether the registry layers of the settings (the per-user and the machine-wide
// "Software\Quilmo") may have changed since Arm, so that values read from them right after Arm
// can be kept until then instead of being read again. A layer's key is watched for its values,
// and its parent for the key itself appearing or going. Cheap to ask: one wait on the
// notifications, no registry read.
//
// Owned and used by one thread, which must live as long as the watch (the system ties a
// registry notification to the thread that asked for it). Uses that thread's registry view.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>

#include <vector>

namespace qmo {

class TSettingsChangeWatch {
public:
    // Starts watching afresh; what arrived before is forgotten.
    void Arm();
    // True when a change may have happened since Arm: one arrived, Arm was never called, or a
    // watch could not be set up.
    [[nodiscard]] bool Changed() const;

private:
    struct TWatch {
        qmo::TRegKey Key;
        qmo::TKernelHandle Event;
    };
    bool Add(HKEY root, const wchar_t* path, DWORD filter);

    std::vector<TWatch> FWatches;
    bool FComplete = false;
};

} // namespace qmo
