/*
 * Entry points for the update modes, each passing straight to the update routines; the complete
 * update is also given DeleteLeftoverFiles.
 */
#include "tray/OneShotModes.h"

#include "tray/TrayBody.h"
#include "update/UpdateModes.h"

void RunUpdate32To64Mode() { MigrateTo64Bit(); }
void RunUpdateMode(bool silent, const std::wstring& list) { RunUpdate(silent, list); }
void RunCompleteUpdateMode(bool silent) { RunCompleteUpdate(silent, &DeleteLeftoverFiles); }
