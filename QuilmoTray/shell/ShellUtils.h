// Small utilities of the launching paths: indirect resource strings as found in desktop.ini
// files, environment expansion, and leftover file names. The URL helpers live in UrlEncoding.h.
// Any thread may call them; none of them throws.
#pragma once

#include "shell/UrlEncoding.h"

#include <string>

// "@<module path>,-<number>": string resource <number> of the module, the path's environment
// references expanded. Empty on any failure (no ",-", module not loadable, no such string).
std::wstring LoadIndirectString(const std::wstring& text);

// ExpandEnvironmentStringsW; empty when it fails.
std::wstring ExpandEnvironment(const std::wstring& text);

// The path with `marker` put in front of its extension ("C:\P\app.exe", ".old" gives
// "C:\P\app.old.exe"); a path without an extension gets the marker appended.
std::wstring InsertBeforeExtension(const std::wstring& path, const std::wstring& marker);
