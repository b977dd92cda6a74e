// Small utilities of the launching paths: indirect resource strings as found in desktop.ini
// files, the rules for what a desktop.ini may name, environment expansion, and leftover file
// names. The URL helpers live in UrlEncoding.h. Any thread may call them; none of them throws.
#pragma once

#include "shell/UrlEncoding.h"

#include <string>
#include <vector>

namespace qmo {

// "@<module path>,-<number>": string resource <number> of the module, the path's environment
// references expanded. Empty on any failure (no ",-", a module that DesktopIniModulePath refuses
// or that cannot be loaded, no such string).
std::wstring LoadIndirectString(const std::wstring& text);

// Whether the shell reads a folder's desktop.ini, given the folder's attributes: only when they
// mark it read-only or system, as setup programs and the shell's own folder customising do. Any
// other folder's desktop.ini names nothing, neither the folder, nor its entries, nor its icon.
[[nodiscard]] bool HonoursDesktopIni(unsigned long folderAttributes) noexcept;

// The file that a desktop.ini names as the module of a localized name or as a folder's icon, its
// environment references expanded, when it may be opened; empty otherwise. Every such open goes
// through here. With `folder` given (ending in a backslash), a bare relative name is that folder's
// own file; the result must still pass IsTrustedModulePath.
[[nodiscard]] std::wstring DesktopIniModulePath(const std::wstring& written, const std::wstring& folder = {});

// The rule behind DesktopIniModulePath, for an expanded path and given folders (each ending in a
// backslash): a plain path (IsPlainDrivePath) below one of the folders, on a fixed drive.
[[nodiscard]] bool IsTrustedModulePath(const std::wstring& path, const std::vector<std::wstring>& trustedFolders);

// ExpandEnvironmentStringsW; empty when it fails.
std::wstring ExpandEnvironment(const std::wstring& text);

// The path with `marker` put in front of its extension ("C:\P\app.exe", ".old" gives
// "C:\P\app.old.exe"); a path without an extension gets the marker appended.
std::wstring InsertBeforeExtension(const std::wstring& path, const std::wstring& marker);

} // namespace qmo
