// Rewrites an entry of a loaded module's import address table, so a test can stand between the
// module and one system function (the pointer position, the picture loader, the blit calls)
// without the module knowing. Test tool only; call it on the thread that uses the module.
#pragma once

#include <windows.h>

// Points the module's import of dllName!functionName at replacement and returns the previous
// target, or nullptr when the module does not import that function by name.
void* PatchImport(HMODULE module, const char* dllName, const char* functionName, void* replacement);
