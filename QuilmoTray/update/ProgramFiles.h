// The program files an installation may hold and their ".old"/".new" leftovers, which the
// resident start, the update modes and the uninstall mode clean up. Free functions on the calling
// thread; results are ignored.
#pragma once

namespace qmo {

// In clean-up order.
inline constexpr const wchar_t* kProgramFiles[] = {L"QuilmoTray.exe", L"QuilmoDesk.dll", L"QuilmoDesk64.dll",
                                                   L"QuilmoTray64.exe"};

// Deletes the ".old" (and with alsoNew the ".new") leftovers of every program file in the
// install folder.
void DeleteLeftoverFiles(bool alsoNew);

} // namespace qmo
