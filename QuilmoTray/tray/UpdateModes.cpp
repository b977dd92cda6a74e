#include "tray/OneShotModes.h"

// The update modes come with the updater; until the program carries it, they end quietly, as an
// update without work would.
void RunUpdate32To64Mode() {}
void RunUpdateMode(bool, const std::wstring&) {}
void RunCompleteUpdateMode(bool) {}
