// The usage reports of the install and uninstall modes.
// Called on the main thread of a one-shot mode or of the tray program.
#pragma once

namespace qmo {

// Sends the install report, only for the first installation on this machine (INSTALL_DATE still
// 0): stores now as INSTALL_DATE and LAST_UPDATE first, then waits at most 30 s for the report.
// With the usage reports switched off (TSettings::GetUsageReports) the dates are stored and
// nothing is sent.
void SendInstallReport() noexcept;
// Sends the uninstall report and waits at most 30 s for it; nothing with the reports switched off.
void SendUninstallReport() noexcept;

} // namespace qmo
