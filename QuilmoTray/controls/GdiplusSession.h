// GDI+ is started once per process, on first use, and left running until the process ends
// (shutting it down from a static destructor races with other threads' last frees).
#pragma once

// True when GDI+ is available.
[[nodiscard]] bool EnsureGdiplus();
