// Copies of one module (a test program with its string table, the tray program with its icon) in
// the places a desktop.ini may name: below the Windows and Program Files folders, where localized
// names and icons may come from, and where they never may: the temporary folder, and a share,
// "\\127.0.0.1\qmo-<process id>\", which Wine serves from its prefix's "dosdevices\unc" folder as
// Windows would reach the machine. Every copy really loads, so that a test shows the place alone
// keeps a module closed. Each copy is made when first asked for and removed with the object.
#pragma once

#include <string>
#include <vector>

namespace testsupport {

class TModuleCopies {
public:
    explicit TModuleCopies(std::wstring module);
    ~TModuleCopies();
    TModuleCopies(const TModuleCopies&) = delete;
    TModuleCopies& operator=(const TModuleCopies&) = delete;

    // Below "%ProgramFiles%", "%ProgramFiles(x86)%" and the Windows folder; each in a folder
    // "Qmo Test <process id>" of its own.
    const std::wstring& InProgramFiles();
    const std::wstring& InProgramFilesX86();
    const std::wstring& InWindows();
    // In the temporary folder.
    const std::wstring& Outside();
    // "\\127.0.0.1\qmo-<process id>\<name>"; empty when no Wine prefix serves it.
    const std::wstring& OnShare();

    // The module's file name.
    [[nodiscard]] const std::wstring& Name() const noexcept { return FName; }

private:
    const std::wstring& Copy(std::wstring& copy, const std::wstring& folder);

    std::wstring FModule, FName;
    std::wstring FProgramFiles, FProgramFilesX86, FWindows, FOutside, FShare;
    std::vector<std::wstring> FFolders; // made here, removed in reverse order
    std::vector<std::wstring> FSharedFolders; // made here, but other programs may use them too
};

} // namespace testsupport
