// The one-shot modes that install and uninstall the installation (the update modes are the update
// subsystem's). Each runs on the main thread and returns when its work is done; the process then
// ends.
#pragma once

namespace qmo {

void InstallMode();
void UninstallMode();

} // namespace qmo
