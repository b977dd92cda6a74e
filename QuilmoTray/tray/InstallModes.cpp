#include "tray/OneShotModes.h"

// Registering the deskband and preparing the installation belong with the setup work; until the
// program carries it, these modes end quietly.
void InstallMode() {}
void UninstallMode() {}
