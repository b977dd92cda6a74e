// The one-shot modes that install, uninstall and update the installation. Each runs on the main
// thread and returns when its work is done; the process then ends.
#pragma once

#include <string>

void RunUpdate32To64Mode();
void InstallMode();
void UninstallMode();
// `updateList` is argument 2: the update description with its line breaks written as "#".
void RunUpdateMode(bool silent, const std::wstring& updateList);
void RunCompleteUpdateMode(bool silent);
