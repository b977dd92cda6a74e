// Where the programs of this build are, found from the test program's own place: every test
// program lies in <build>\tests\<subsystem>\.
#pragma once

#include <string>

namespace testsupport {

std::wstring BuildFolder(); // no trailing backslash
std::wstring TrayExe(); // QuilmoTray64.exe
std::wstring DeskDll(); // QuilmoDesk64.dll as the deskband's build made it
std::wstring BandHostExe(); // the band host that stands in for the taskbar

} // namespace testsupport
