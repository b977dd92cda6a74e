#include "tray/TrayBody.h"

#include "SharedNames.h"
#include "search/SearchCatalog.h"
#include "search/SearchResultsList.h"
#include "settings/MRUList.h"
#include "settings/Settings.h"
#include "shell/ShellExecute.h"
#include "shell/ShellUtils.h"
#include "startmenu/StartMenuController.h"
#include "sysutil/CrashDump.h"
#include "sysutil/Event.h"
#include "sysutil/FileOperations.h"
#include "sysutil/Mutex.h"
#include "sysutil/Registry.h"
#include "sysutil/SystemInfo.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"
#include "tray/MetroVisibility.h"
#include "tray/OneShotModes.h"
#include "tray/TrayForm.h"
#include "ui/Application.h"
#include "update/DailyCheck.h"
#include "update/ProgramFiles.h"
#include "update/UpdateEnvironment.h"
#include "update/UpdateModes.h"

#include "UniqueHandle.h"

#include <windows.h>

namespace qmo {

namespace {

void ResidentHandOff32To64(const std::wstring& argument1, bool& handedOff) {
    handedOff = false;
    if (!IsWin64() || !SameTextLocale(argument1, L"/STARTUP") || Settings->GetUpdated32To64()) return;
    Settings->SetUpdated32To64();

    std::wstring runValue;
    if (!ReadRegString(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run\\", L"Quilmo", runValue))
        runValue.clear();
    const std::wstring target = Settings->InstallFolder + L"QuilmoTray64.exe";
    if (runValue.find(L"QuilmoTray64.exe") != std::wstring::npos || !IsExistingFile(target)) return;

    // Let the desktop come up first; the Start screen may still cover it right after log-on.
    for (int waited = 0; waited < 181 && IsMetroUIVisible(); ++waited) ::Sleep(1000);

    if (reinterpret_cast<INT_PTR>(
            ::ShellExecuteW(nullptr, L"runas", target.c_str(), L"/UPDATE32TO64", nullptr, SW_SHOW)) <= 32)
        return;
    handedOff =
        reinterpret_cast<INT_PTR>(::ShellExecuteW(nullptr, L"open", target.c_str(), nullptr, nullptr, SW_SHOW)) > 32;
}

int RunResident(const std::wstring& argument1, const TUpdateEnvironment& update) {
    try {
        DeleteLeftoverFiles(false);
    } catch (...) {
        TraceCaughtAt(L"RunResident.DeleteLeftoverFiles");
    }

    bool handedOff = false;
    try {
        ResidentHandOff32To64(argument1, handedOff);
    } catch (...) {
        TraceCaughtAt(L"RunResident.HandOff32To64");
    }
    if (handedOff) return 0;

    TMutex mutex(kAppMutexName);
    if (!mutex.Acquire(0)) return 0; // another resident instance owns the log-on
    TraceEarlierCrashes(Settings->DataFolder);

    try {
        if (!IsExistingFile(Settings->MRUFile)) SeedRecentPrograms();
    } catch (...) {
        TraceCaughtAt(L"RunResident.SeedRecentPrograms");
    }
    TTrayForm* tray = nullptr; // the application's main form, never shown; freed by Shutdown
    try {
        Application.Initialize();
        // The program is put together here: the start menu with the system's services and the
        // search results view, owned by the tray form with the daily check.
        TStartMenuServices services;
        services.NewResultsView = &NewSearchResultsList;
        tray = Application.CreateForm<TTrayForm>(std::make_unique<TStartMenuController>(std::move(services)),
                                                 [update] { RunDailyCheck(update); });
        // Searches answer from the catalog once it is built; until then they walk the folders.
        StartSearchCatalog(3000);
        // The first opening finds its window made already, as every later one does.
        tray->StartMenu().KeepReady(true);
        Application.Run();
    } catch (...) {
        Application.HandleException();
    }
    try {
        if (tray) tray->StartMenu().KeepReady(false);
    } catch (...) {
        TraceCaughtAt(L"RunResident.KeepReady");
    }
    try {
        StopSearchCatalog();
    } catch (...) {
        TraceCaughtAt(L"RunResident.StopSearchCatalog");
    }
    try {
        Application.Shutdown(); // the tray form, and with it the stop event, goes first
    } catch (...) {
        TraceCaughtAt(L"RunResident.Shutdown");
    }
    mutex.Release();
    return 0;
}

} // namespace

TProgramMode ModeFromArgument(const std::wstring& argument1) {
    static const struct {
        const wchar_t* Switch;
        TProgramMode Mode;
    } switches[] = {
        {L"/UPDATE32TO64", TProgramMode::Update32To64},
        {L"/STOP", TProgramMode::Stop},
        {L"/INSTALL", TProgramMode::Install},
        {L"/UNINSTALL", TProgramMode::Uninstall},
        {L"/SILENTUPDATE", TProgramMode::SilentUpdate},
        {L"/UPDATE", TProgramMode::Update},
        {L"/COMPLETEUPDATE", TProgramMode::CompleteUpdate},
        {L"/SILENTCOMPLETEUPDATE", TProgramMode::SilentCompleteUpdate},
    };
    for (const auto& s : switches)
        if (SameTextOrdinal(argument1, s.Switch)) return s.Mode;
    return TProgramMode::Resident;
}

std::wstring AdminLogFolder() { return Settings->InstallFolder + L"Logs"; }

void StartDiagnostics(TProgramMode mode) {
    // Chosen by the switch, not by the token: under Wine every process runs elevated, and the
    // resident program would lose its trace.
    if (mode == TProgramMode::Resident) {
        InstallCrashDumps(Settings->DataFolder, TCrashFolder::DataFolder);
        if (Settings->GetTrace()) SetTraceFile(Settings->TraceFile);
    } else {
        InstallCrashDumps(AdminLogFolder(), TCrashFolder::AdminFolder);
        // The user can turn TRACE on; all it gives is lines in a folder the user cannot change.
        if (Settings->GetTrace()) SetAdminTraceFolder(AdminLogFolder());
    }
}

void RequestStop() { SetGlobalEvent(kAppStopEventName); }

int TrayMain(const std::vector<std::wstring>& arguments) {
    qmo::TComInit com(COINIT_APARTMENTTHREADED);
    const std::wstring argument1 = arguments.empty() ? std::wstring() : arguments[0];
    const std::wstring argument2 = arguments.size() > 1 ? arguments[1] : std::wstring();
    // The update flow's calls beyond the process and its program file: the system's and the
    // running module's.
    const TUpdateEnvironment update{};
    try {
        switch (ModeFromArgument(argument1)) {
        case TProgramMode::Update32To64:
            MigrateTo64Bit();
            return 0;
        case TProgramMode::Stop:
            RequestStop();
            return 0;
        case TProgramMode::Install:
            InstallMode();
            return 0;
        case TProgramMode::Uninstall:
            UninstallMode();
            return 0;
        case TProgramMode::SilentUpdate:
            RunUpdateMode(update, true, argument2);
            return 0;
        case TProgramMode::Update:
            RunUpdateMode(update, false, argument2);
            return 0;
        case TProgramMode::CompleteUpdate:
            RunCompleteUpdateMode(update, false);
            return 0;
        case TProgramMode::SilentCompleteUpdate:
            RunCompleteUpdateMode(update, true);
            return 0;
        case TProgramMode::Resident:
            break;
        }
    } catch (...) {
        TraceCaught();
        return 0; // one-shot modes end quietly whatever happens
    }
    return RunResident(argument1, update);
}

} // namespace qmo
