#include "update/UpdateModes.h"

#include "SharedNames.h"
#include "UniqueHandle.h"
#include "reports/UpdateLine.h"
#include "settings/Settings.h"
#include "shell/ShellUtils.h"
#include "sysutil/Event.h"
#include "sysutil/FileOperations.h"
#include "sysutil/Mutex.h"
#include "sysutil/Registry.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"
#include "ui/Application.h"
#include "update/DailyCheck.h"
#include "update/ProgramFiles.h"
#include "update/ShellUser.h"
#include "update/UpdateThread.h"

#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

namespace qmo {

void RunUpdateMode(const TUpdateEnvironment& environment, bool silent, const std::wstring& updateList) {
    try {
        if (updateList.empty()) return;
        // Any local process can start this mode elevated with a list of its own making: one line
        // that is not a known entry with a plain download URL refuses the whole list before
        // anything is touched.
        std::vector<TUpdateLine> lines;
        if (!ParseUpdateList(updateList, L"#", lines)) {
            Trace(L"update list refused: a line is no update line");
            return;
        }
        TMutex mutex(kAppUpdateMutexName);
        if (mutex.Acquire(0)) {
            Application.Initialize();
            std::wstring list;
            for (wchar_t c : updateList) {
                if (c == L'#') list += L"\r\n";
                else list += c;
            }
            auto thread = TThread::StartNew<TUpdateThread>(environment, list);
            while (!thread->UpdateFinished()) {
                MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
                Application.ProcessMessages();
            }
            thread->WaitFor();
            const std::wstring staged = thread->StagedProgram();
            const bool needsCompletion = thread->NeedsCompletion();
            thread.reset();
            mutex.Release();
            if (needsCompletion) HandOverToCompletion(environment, silent, staged);
        }
    } catch (...) {
        TraceCaught();
    }
}

void HandOverToCompletion(const TUpdateEnvironment& environment, bool silent, const std::wstring& stagedProgram) {
    // Never a ".new" program merely because one is there: only the file this run checked and
    // staged may be started elevated.
    const std::wstring exe = stagedProgram.empty() ? environment.ProgramFile() : stagedProgram;
    (void)environment.Calls.StartProgram(exe, silent ? L"/SILENTCOMPLETEUPDATE" : L"/COMPLETEUPDATE");
}

void FinishFileSwap(const std::wstring& path) {
    const std::wstring staged = InsertBeforeExtension(path, L".new");
    const std::wstring& folder = Settings->InstallFolder;
    if (SameTextLocale(path, folder + L"QuilmoDesk.dll") || SameTextLocale(path, folder + L"QuilmoDesk64.dll")) {
        // Explorer holds the deskband; it can only be replaced while nothing runs.
        if (IsExistingFile(path)) ReplaceFileAtRestart(staged, path);
        return;
    }
    if (!IsExistingFile(staged)) return;
    // The installed file goes aside as ".old" rather than being deleted: until the new one is in
    // place it is the only working copy of the program.
    const std::wstring old = InsertBeforeExtension(path, L".old");
    if (IsExistingFile(path)) {
        ForceDeleteFile(old);
        MoveFileW(path.c_str(), old.c_str());
    }
    if (IsExistingFile(path)) return; // still held: the ".new" file waits for a later attempt
    if (!CopyFileGranted(staged, path, false, true)) {
        PauseMs(1000);
        CopyFileGranted(staged, path, false, true);
    }
    if (IsExistingFile(path)) ForceDeleteFile(staged);
    else MoveFileW(old.c_str(), path.c_str()); // the old program back; ".new" stays for a later attempt
}

void RunCompleteUpdateMode(const TUpdateEnvironment& environment, bool silent) {
    try {
        if (!Settings) return;
        SetGlobalEvent(kAppStopEventName);
        environment.Calls.PauseAfterStop(3000);
        DeleteLeftoverFiles(false);
        for (const wchar_t* name : kProgramFiles) FinishFileSwap(Settings->InstallFolder + name);
        (void)RunAsShellUser(Settings->InstallFolder + L"QuilmoTray64.exe", L"");
        if (!silent && environment.Calls.AskYesNo(kRestartQuestion, kUpdateCaption))
            environment.Calls.RestartComputer();
    } catch (...) {
        TraceCaught();
    }
}

void MigrateTo64Bit() {
    try {
        if (!Settings) return;
        const std::wstring program = Settings->InstallFolder + L"QuilmoTray64.exe";
        (void)WriteRegString(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows\\CurrentVersion\\Run\\", L"Quilmo",
                             L"\"" + program + L"\" /STARTUP");
        qmo::TComInit com;
        qmo::TComPtr<IShellLinkW> link;
        if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                    reinterpret_cast<void**>(link.Put()))))
            return;
        auto file = link.Query<IPersistFile>();
        if (!file) return;
        const std::wstring shortcut = Settings->CommonProgramsFolder + L"Corvelle\\Corvelle.lnk";
        if (FAILED(file->Load(shortcut.c_str(), STGM_READ))) return;
        if (SUCCEEDED(link->SetPath(program.c_str()))) file->Save(shortcut.c_str(), FALSE);
    } catch (...) {
        TraceCaught();
    }
}

} // namespace qmo
