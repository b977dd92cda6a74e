// The update flow against the local report and update service: the reply rules, the daily offer
// with its three-day gate, the signature checks, the updater's downloads and swaps, and the modes.
#include "ServiceClient.h"

#include "reports/UpdateReply.h"
#include "settings/Settings.h"
#include "sysutil/Clock.h"
#include "sysutil/FileOperations.h"
#include "sysutil/Mutex.h"
#include "sysutil/Registry.h"
#include "sysutil/Trace.h"
#include "ScopedOverride.h"
#include "SharedNames.h"
#include "UniqueHandle.h"
#include "ui/Application.h"
#include "update/DailyCheck.h"
#include "update/UpdateModes.h"
#include "update/UpdateEnvironment.h"
#include "update/UpdateSignature.h"
#include "update/UpdateThread.h"

#include <gtest/gtest.h>
#include <wincrypt.h>

#include <thread>

using namespace qmo;

using namespace testsvc;

namespace {

double gNow = 46000.5;
double FixedClock() { return gNow; }

struct TCalls {
    std::vector<std::pair<std::wstring, std::wstring>> Elevated, Started, Asked;
    bool Answer = true;
    int Restarts = 0;
};
TCalls gCalls;

bool RecordElevated(const std::wstring& file, const std::wstring& params) {
    gCalls.Elevated.emplace_back(file, params);
    return true;
}
bool RecordStarted(const std::wstring& file, const std::wstring& params) {
    gCalls.Started.emplace_back(file, params);
    return true;
}
bool RecordAsk(const std::wstring& text, const std::wstring& caption) {
    gCalls.Asked.emplace_back(text, caption);
    return gCalls.Answer;
}
void RecordRestart() { ++gCalls.Restarts; }
void NoPause(unsigned) {}

const wchar_t kPending[] = L"SYSTEM\\CurrentControlSet\\Control\\Session Manager";

// The restart-time operations as text (REG_MULTI_SZ, pairs of source and target).
std::wstring PendingRenames() {
    std::vector<BYTE> data;
    if (!ReadRegData(HKEY_LOCAL_MACHINE, kPending, L"PendingFileRenameOperations", REG_MULTI_SZ, data)) return {};
    std::wstring text(reinterpret_cast<const wchar_t*>(data.data()), data.size() / sizeof(wchar_t));
    for (auto& c : text)
        if (c == L'\0') c = L'|';
    return text;
}

// Every file below the folder, as paths relative to it.
void ListFiles(const std::wstring& folder, const std::wstring& prefix, std::vector<std::wstring>& files) {
    WIN32_FIND_DATAW data;
    const qmo::TFindHandle find(FindFirstFileW((folder + L"*").c_str(), &data));
    if (!find) return;
    do {
        const std::wstring name = data.cFileName;
        if (name == L"." || name == L"..") continue;
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
            ListFiles(folder + name + L"\\", prefix + name + L"\\", files);
        else files.push_back(prefix + name);
    } while (FindNextFileW(find.Get(), &data));
}

std::vector<std::wstring> FilesBelow(const std::wstring& folder) {
    std::vector<std::wstring> files;
    ListFiles(folder, L"", files);
    return files;
}

std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

class UpdateTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        EnsureSettings();
        // The throw-away roots the test payloads are signed under, trusted in this prefix only.
        // Added before the first chain is built: the chain engine reads the root store once.
        HCERTSTORE root = CertOpenStore(CERT_STORE_PROV_SYSTEM_W, 0, 0, CERT_SYSTEM_STORE_LOCAL_MACHINE, L"Root");
        ASSERT_NE(root, nullptr);
        qmo::TScopeExit closeRoot([root] { CertCloseStore(root, 0); });
        for (const wchar_t* name : {L"ca.cer", L"rogue.cer"}) {
            const std::string cer = ReadAll(FilePath(name));
            ASSERT_TRUE(CertAddEncodedCertificateToStore(
                root, X509_ASN_ENCODING, reinterpret_cast<const BYTE*>(cer.data()), static_cast<DWORD>(cer.size()),
                CERT_STORE_ADD_REPLACE_EXISTING, nullptr));
        }
    }

    void SetUp() override {
        ASSERT_FALSE(ServiceDir().empty()) << "QMO_SERVICE_DIR is not set";
        gCalls = TCalls{};
        DateClock = &FixedClock;
        gNow = 46000.5;
        Install = ScratchFolder(L"install");
        Settings->InstallFolder = Install;
        Settings->UpdateFolder = Install + L"Update";
        Environment.SignerReference = FilePath(L"reference.exe");
        Environment.ProgramPath = Install + L"QuilmoTray64.exe";
        for (const wchar_t* name :
             {L"LAST_HIT", L"LAST_UPDATE", L"QMO_TEST_A", L"QMO_TEST_B", L"QMO_TEST_C", L"QMO_TEST_D", L"QMO_TEST_E",
              L"QMO_TEST_F", L"URL_SEARCH", L"URL_REVIEW", L"TRACE"})
            Settings->DeleteValue(name);
        Settings->WriteUserValue(L"URL_DAILYHIT", BaseURL() + L"/api/client.asmx/SendLog?CR=%CR%");
        ClearLog();
    }

    void TearDown() override {
        DateClock = nullptr;
        RegDeleteKeyValueW(HKEY_LOCAL_MACHINE, kPending, L"PendingFileRenameOperations");
    }

    // Runs the updater as the update mode does: messages pumped until it is finished. True when
    // the update needs the complete-update mode.
    bool RunUpdater(const std::wstring& list) {
        auto thread = TThread::StartNew<TUpdateThread>(Environment, list);
        while (!thread->UpdateFinished()) {
            MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
            Application.ProcessMessages();
        }
        thread->WaitFor();
        return thread->NeedsCompletion();
    }

    std::wstring Install;
    // The recorded calls; the paths are set in SetUp, once the scratch folders and the service's
    // files are known.
    TUpdateEnvironment Environment{{&RecordElevated, &RecordStarted, &RecordAsk, &RecordRestart, &NoPause}};

private:
    qmo::TScopedOverride<std::wstring> FInstallFolder{Settings->InstallFolder};
    qmo::TScopedOverride<std::wstring> FUpdateFolder{Settings->UpdateFolder};
};

// ---- The reply rules -------------------------------------------------------------------------

struct TReplyCase {
    const char* Name;
    const char* Reply;
    const wchar_t* List;
    bool Silent;
};

TEST_F(UpdateTest, ReplyRules) {
    const TReplyCase cases[] = {
        {"two entries",
         R"(<ClientResult Status="OK"><Vers><Ver ENT="TRAYAPP64" URL="http://h/u1.cab"/><Ver ENT="DESKDLL64" URL="https://h:8080/d/u2.cab?x=1"/></Vers></ClientResult>)",
         L"TRAYAPP64=http://h/u1.cab\r\nDESKDLL64=https://h:8080/d/u2.cab?x=1\r\n", false},
        {"lower-case ver",
         R"(<ClientResult Status="OK"><Vers><ver ENT="TRAYAPP64" URL="http://h/u1.cab"/></Vers></ClientResult>)", L"",
         false},
        {"element names ignore case",
         R"(<clientresult status="OK"><VERS><Ver ent="TRAYAPP" url="http://h/u1.cab"/></VERS></clientresult>)",
         L"TRAYAPP=http://h/u1.cab\r\n", false},
        {"status must be OK exactly",
         R"(<ClientResult Status="ok"><Vers><Ver ENT="TRAYAPP" URL="http://h/u1.cab"/></Vers></ClientResult>)", L"",
         false},
        {"silent with blanks",
         R"(<ClientResult Status="OK"><Vers><Ver ENT="DESKDLL" URL="http://h/u1.cab"/></Vers><Silent> 1 </Silent></ClientResult>)",
         L"DESKDLL=http://h/u1.cab\r\n", true},
        {"silent true is not 1",
         R"(<ClientResult Status="OK"><Vers><Ver ENT="DESKDLL" URL="http://h/u1.cab"/></Vers><Silent>true</Silent></ClientResult>)",
         L"DESKDLL=http://h/u1.cab\r\n", false},
        {"silent without entries", R"(<ClientResult Status="OK"><Silent>1</Silent></ClientResult>)", L"", false},
        // Lines that deliver nothing are passed over; the others stay.
        {"empty URL and unknown entries skipped",
         R"(<ClientResult Status="OK"><Vers><Ver ENT="TRAYAPP64" URL=""/><Ver ENT="DESKDLL" URL="http://h/u1.cab"/><Ver ENT="SOMEFILE" URL="http://h/x.exe"/><Ver URL="http://h/y.cab"/><Ver ENT="DESKDLL64"/></Vers><Silent>1</Silent></ClientResult>)",
         L"DESKDLL=http://h/u1.cab\r\n", true},
        {"the program file itself, named as its entry's",
         R"(<ClientResult Status="OK"><Vers><Ver ENT="TRAYAPP64" URL="http://h/v2/QuilmoTray64.exe?x=1"/></Vers></ClientResult>)",
         L"TRAYAPP64=http://h/v2/QuilmoTray64.exe?x=1\r\n", false},
        {"garbage", "\x01<<<>>", L"", false},
    };
    for (const auto& c : cases) {
        const TUpdateOffer offer = HandleUpdateReply(c.Reply);
        EXPECT_EQ(offer.UpdateList, c.List) << c.Name;
        EXPECT_EQ(offer.Silent, c.Silent) << c.Name;
    }
}

// The list goes to an elevated process: an entry or URL that could smuggle in a line, a quote or a
// path drops the whole offer, good lines beside it included.
TEST_F(UpdateTest, HostileEntriesOfferNoUpdate) {
    const std::pair<const char*, const char*> bad[] = {
        {"TRAYAPP64", "http://h/a.cab#C:\\windows\\win.ini"},
        {"TRAYAPP64", "#C:\\windows\\win.ini"},
        {"TRAYAPP64", "http://h/a.cab&#13;DESKDLL64=http://h/b.cab"},
        {"TRAYAPP64", "http://h/a.cab&#10;DESKDLL64=http://h/b.cab"},
        {"TRAYAPP64", "http://h/a&quot; /x.cab"},
        {"TRAYAPP64", "C:\\Users\\Public\\a.cab"},
        {"TRAYAPP64", "\\\\server\\share\\a.cab"},
        {"TRAYAPP64", "file://server/share/a.cab"},
        {"TRAYAPP64", "http://h/..\\..\\a.cab"},
        {"TRAYAPP64", "http://h/sub/.."},
        {"TRAYAPP64", "http://h/a.cab:stream"},
        {"TRAYAPP64", "http://h/"},
        // A file that is no cabinet installs under its entry's name only.
        {"TRAYAPP64", "http://h/QuilmoTray64.new.exe"},
        {"TRAYAPP64", "http://h/version.dll"},
        {"DESKDLL64", "http://h/QuilmoTray64.exe"},
        {"TRAYAPP64", "http://h/CON.cab"},
        {"TRAYAPP64", "http://h/nul"},
        // The entry once more.
        {"DESKDLL", "http://h/other.cab"},
    };
    for (const auto& [ent, url] : bad) {
        const std::string reply =
            std::string(R"(<ClientResult Status="OK"><Vers><Ver ENT="DESKDLL" URL="http://h/good.cab"/>)") +
            "<Ver ENT=\"" + ent + "\" URL=\"" + url + "\"/></Vers><Silent>1</Silent></ClientResult>";
        const TUpdateOffer offer = HandleUpdateReply(reply);
        EXPECT_EQ(offer.UpdateList, L"") << ent << " " << url;
        EXPECT_FALSE(offer.Silent) << ent << " " << url;
    }
    // Entries this program does not know deliver nothing: passed over, whatever they hold.
    for (const char* ent : {"SOMEFILE", "", "TRAYAPP64#C:\\x", "trayapp64"}) {
        const std::string reply =
            std::string(R"(<ClientResult Status="OK"><Vers><Ver ENT="DESKDLL" URL="http://h/good.cab"/>)") +
            "<Ver ENT=\"" + ent + "\" URL=\"C:\\x.exe\"/></Vers></ClientResult>";
        EXPECT_EQ(HandleUpdateReply(reply).UpdateList, L"DESKDLL=http://h/good.cab\r\n") << ent;
    }
    // Through the daily check: nothing is offered or started.
    SetReply(
        R"(<ClientResult Status="OK"><Vers><Ver ENT="TRAYAPP64" URL="\\127.0.0.1\share\a.cab"/></Vers></ClientResult>)");
    RunDailyCheck(Environment);
    EXPECT_TRUE(gCalls.Asked.empty());
    EXPECT_TRUE(gCalls.Elevated.empty());
}

// Remote configuration stays, but it cannot turn on the trace file or point a URL setting at
// anything but https.
TEST_F(UpdateTest, RemoteSettingsThatLowerSafetyAreRefused) {
    Settings->WriteUserValue(L"URL_SEARCH", L"https://before.example/?q=%QUERY%");
    HandleUpdateReply(
        "<ClientResult Status=\"OK\"><Vars><ToSet>TRACE=1,trace=1,URL_DAILYHIT=http://evil.example/x,"
        "url_search=https://after.example/?q=%QUERY%,URL_REVIEW=file://c:/x,QMO_TEST_A=http://fine.example</ToSet>"
        "</Vars></ClientResult>");
    EXPECT_EQ(Settings->ReadValue(L"TRACE", L"-"), L"-");
    EXPECT_EQ(Settings->GetURLDailyHit(), BaseURL() + L"/api/client.asmx/SendLog?CR=%CR%");
    EXPECT_EQ(Settings->GetURLSearch(), L"https://after.example/?q=%QUERY%");
    EXPECT_EQ(Settings->ReadValue(L"URL_REVIEW", L"-"), L"-");
    EXPECT_EQ(Settings->ReadValue(L"QMO_TEST_A", L"-"), L"http://fine.example");
    // Deleting falls back to the built-in value, which lowers nothing.
    HandleUpdateReply("<ClientResult Status=\"OK\"><Vars><ToDel>URL_SEARCH</ToDel></Vars></ClientResult>");
    EXPECT_NE(Settings->GetURLSearch(), L"https://after.example/?q=%QUERY%");
}

TEST_F(UpdateTest, VarsChangeSettingsWithoutAnOffer) {
    Settings->WriteUserValue(L"QMO_TEST_C", L"gone soon");
    Settings->WriteUserValue(L"QMO_TEST_D", L"gone too");
    // Items are separated by commas and by line breaks alike.
    SetReply(
        "<ClientResult Status=\"OK\"><Vars><ToSet>QMO_TEST_A=1,QMO_TEST_B=x=y\r\nQMO_TEST_E=2\nQMO_TEST_F=3</ToSet>"
        "<Other>QMO_TEST_A=2</Other><ToDel>QMO_TEST_C\nQMO_TEST_D</ToDel></Vars></ClientResult>");
    RunDailyCheck(Environment);
    EXPECT_EQ(Settings->ReadValue(L"QMO_TEST_A", L"-"), L"1");
    EXPECT_EQ(Settings->ReadValue(L"QMO_TEST_B", L"-"), L"x=y");
    EXPECT_EQ(Settings->ReadValue(L"QMO_TEST_E", L"-"), L"2");
    EXPECT_EQ(Settings->ReadValue(L"QMO_TEST_F", L"-"), L"3");
    EXPECT_EQ(Settings->ReadValue(L"QMO_TEST_C", L"-"), L"-");
    EXPECT_EQ(Settings->ReadValue(L"QMO_TEST_D", L"-"), L"-");
    EXPECT_TRUE(gCalls.Asked.empty());
    EXPECT_TRUE(gCalls.Elevated.empty());
    EXPECT_EQ(Log().size(), 1u);
}

// ---- The daily offer --------------------------------------------------------------------------

TEST_F(UpdateTest, OfferStartsTheUpdateModeElevatedWithTheQuotedList) {
    SetReply(
        R"(<ClientResult Status="OK"><Vers><Ver ENT="TRAYAPP64" URL="http://h/u1.cab"/><Ver ENT="DESKDLL64" URL="http://h/u2.cab"/></Vers></ClientResult>)");
    RunDailyCheck(Environment);
    ASSERT_EQ(gCalls.Asked.size(), 1u);
    EXPECT_EQ(gCalls.Asked[0].first, kUpdateOfferText);
    EXPECT_EQ(gCalls.Asked[0].second, L"Corvelle Update");
    ASSERT_EQ(gCalls.Elevated.size(), 1u);
    EXPECT_EQ(gCalls.Elevated[0].first, Install + L"QuilmoTray64.exe");
    EXPECT_EQ(gCalls.Elevated[0].second, L"/UPDATE \"TRAYAPP64=http://h/u1.cab#DESKDLL64=http://h/u2.cab#\"");
    EXPECT_NEAR(Settings->GetLastUpdate(), gNow, 1e-6);
}

TEST_F(UpdateTest, SilentOfferAsksNothing) {
    SetReply(
        R"(<ClientResult Status="OK"><Vers><Ver ENT="TRAYAPP64" URL="http://h/u1.cab"/></Vers><Silent> 1 </Silent></ClientResult>)");
    RunDailyCheck(Environment);
    EXPECT_TRUE(gCalls.Asked.empty());
    ASSERT_EQ(gCalls.Elevated.size(), 1u);
    EXPECT_EQ(gCalls.Elevated[0].second, L"/SILENTUPDATE \"TRAYAPP64=http://h/u1.cab#\"");
}

TEST_F(UpdateTest, DeclinedOfferWaitsThreeDays) {
    SetReply(R"(<ClientResult Status="OK"><Vers><Ver ENT="TRAYAPP64" URL="http://h/u1.cab"/></Vers></ClientResult>)");
    gCalls.Answer = false;
    RunDailyCheck(Environment);
    EXPECT_EQ(gCalls.Asked.size(), 1u);
    EXPECT_TRUE(gCalls.Elevated.empty());
    for (double day : {1.1, 2.2}) { // reported daily, not offered
        gNow = 46000.5 + day;
        RunDailyCheck(Environment);
    }
    EXPECT_EQ(Log().size(), 3u);
    EXPECT_EQ(gCalls.Asked.size(), 1u);
    gNow = 46000.5 + 3.3;
    RunDailyCheck(Environment);
    EXPECT_EQ(gCalls.Asked.size(), 2u);
}

// ---- Signatures -------------------------------------------------------------------------------

TEST_F(UpdateTest, OnlyFilesOfTheSamePublisherUnderATrustedRootPass) {
    const std::pair<const wchar_t*, TSignatureResult> cases[] = {
        {L"good.exe", TSignatureResult::Valid},
        {L"renewed.exe", TSignatureResult::Valid}, // the publisher's renewed certificate: same name, same root
        {L"unsigned.exe", TSignatureResult::NotVerified},
        {L"altered.exe", TSignatureResult::NotVerified},
        {L"other.exe", TSignatureResult::OtherSigner},
        {L"untrusted.exe", TSignatureResult::UntrustedChain},
        // The authority's revocation list is asked: revoked is refused, listed and not revoked
        // passes (as does a certificate that names no list, like the ones above).
        {L"revoked.exe", TSignatureResult::UntrustedChain},
        {L"listed.exe", TSignatureResult::Valid},
    };
    for (const auto& [name, expected] : cases)
        EXPECT_EQ(CheckUpdateSignature(Environment, FilePath(name)), expected) << Narrow(name);
    Environment.SignerReference = FilePath(L"unsigned.exe");
    EXPECT_EQ(CheckUpdateSignature(Environment, FilePath(L"good.exe")), TSignatureResult::NoReference);
}

// The publisher's name under another root that is trusted too is still another publisher.
TEST_F(UpdateTest, ThePublishersNameUnderAnotherTrustedRootIsRefused) {
    EXPECT_EQ(CheckUpdateSignature(Environment, FilePath(L"impostor.exe")), TSignatureResult::OtherSigner);
}

// ---- The updater ------------------------------------------------------------------------------

TEST_F(UpdateTest, CabinetReplacesTheRunningProgram) {
    const std::wstring target = Install + L"QuilmoTray64.exe";
    ASSERT_TRUE(CopyFileW(FilePath(L"old.exe").c_str(), target.c_str(), FALSE));
    STARTUPINFOW si{sizeof(si)};
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + target + L"\" /wait";
    ASSERT_TRUE(CreateProcessW(target.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    const qmo::TKernelHandle process(pi.hProcess), thread(pi.hThread);

    const bool needsCompletion = RunUpdater(L"TRAYAPP64=" + FileURL(L"QuilmoTray64.cab") + L"\r\n");

    TerminateProcess(pi.hProcess, 0);
    WaitForSingleObject(pi.hProcess, 5000);
    EXPECT_TRUE(needsCompletion);
    EXPECT_EQ(ReadAll(target), ReadAll(FilePath(L"good.exe")));
    EXPECT_EQ(ReadAll(Install + L"QuilmoTray64.old.exe"), ReadAll(FilePath(L"old.exe")));
    EXPECT_NE(PendingRenames().find(L"QuilmoTray64.old.exe"), std::wstring::npos);
    EXPECT_TRUE(FilesBelow(Install + L"Update\\").empty());
}

struct TRefusedCase {
    const char* Name;
    std::wstring List;
};

// Nothing is installed unless everything holds, and a refused update leaves nothing downloaded.
TEST_F(UpdateTest, RefusedUpdatesInstallNothingAndLeaveNothingBehind) {
    const TRefusedCase cases[] = {
        {"no Content-Length", L"TRAYAPP64=" + FileURL(L"QuilmoTray64.cab?nolength=1") + L"\r\n"},
        {"second download fails",
         L"TRAYAPP64=" + FileURL(L"QuilmoTray64.cab") + L"\r\nDESKDLL64=" + FileURL(L"QuilmoDesk64.dll?status=404") +
             L"\r\n"},
        {"unsigned program in the cabinet", L"TRAYAPP64=" + FileURL(L"QuilmoTray64-unsigned.cab") + L"\r\n"},
        {"one file of another publisher",
         L"TRAYAPP64=" + FileURL(L"QuilmoTray64.cab") + L"\r\nTRAYAPP=" + FileURL(L"QuilmoTray64-other.cab") + L"\r\n"},
        {"altered after signing", L"TRAYAPP64=" + FileURL(L"QuilmoTray64-altered.cab") + L"\r\n"},
        // A checked program first, then a cabinet with an unsigned program of the same name and a
        // member cut short: neither may replace the other.
        {"same name again in a damaged cabinet",
         L"TRAYAPP64=" + FileURL(L"QuilmoTray64.exe") + L"\r\nDESKDLL64=" + FileURL(L"QuilmoTray64-cut.cab") + L"\r\n"},
        {"another entry's file in the cabinet",
         L"TRAYAPP64=" + FileURL(L"QuilmoTray64.exe") + L"\r\nTRAYAPP=" + FileURL(L"QuilmoTray64.cab") + L"\r\n"},
        {"one entry twice",
         L"TRAYAPP64=" + FileURL(L"QuilmoTray64.cab") + L"\r\nTRAYAPP64=" + FileURL(L"QuilmoTray64.cab") + L"\r\n"},
        // The delivered name decides where a file lands: only the entry's own program file.
        {"an older program as the .new file", L"TRAYAPP64=" + FileURL(L"QuilmoTray64-new.cab") + L"\r\n"},
        {"a DLL the program imports", L"TRAYAPP64=" + FileURL(L"QuilmoTray64-version.cab") + L"\r\n"},
        {"a device name", L"TRAYAPP64=" + FileURL(L"QuilmoTray64-con.cab") + L"\r\n"},
        {"a second member beside the program", L"TRAYAPP64=" + FileURL(L"QuilmoTray64-two.cab") + L"\r\n"},
        {"the band's entry with the program in it", L"DESKDLL64=" + FileURL(L"QuilmoTray64.cab") + L"\r\n"},
        {"the program's entry with the band in it", L"TRAYAPP64=" + FileURL(L"QuilmoDesk64.cab") + L"\r\n"},
        {"another product of the publisher", L"TRAYAPP64=" + FileURL(L"QuilmoTray64-product.cab") + L"\r\n"},
        {"a member declared 300 MB long", L"TRAYAPP64=" + FileURL(L"QuilmoTray64-huge.cab") + L"\r\n"},
        {"a line that is no update line", L"TRAYAPP64=" + FileURL(L"QuilmoTray64.cab") + L"\r\nC:\\qmo\\x.exe\r\n"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(RunUpdater(c.List)) << c.Name;
        std::vector<std::wstring> files = FilesBelow(Install);
        EXPECT_TRUE(files.empty()) << c.Name << ": " << (files.empty() ? "" : Narrow(files[0]));
    }
}

TEST_F(UpdateTest, OnlyANewerVersionReplacesTheInstalledProgram) {
    const std::wstring target = Install + L"QuilmoTray64.exe";
    ASSERT_TRUE(CopyFileW(FilePath(L"good.exe").c_str(), target.c_str(), FALSE));
    for (const wchar_t* cabinet : {L"QuilmoTray64-older.cab", L"QuilmoTray64.cab"}) { // older, then the same
        EXPECT_FALSE(RunUpdater(L"TRAYAPP64=" + FileURL(cabinet) + L"\r\n")) << Narrow(cabinet);
        EXPECT_EQ(ReadAll(target), ReadAll(FilePath(L"good.exe"))) << Narrow(cabinet);
        EXPECT_EQ(FilesBelow(Install), std::vector<std::wstring>{L"QuilmoTray64.exe"}) << Narrow(cabinet);
    }
    // Where nothing is installed yet, the file must not be older than the program that runs the
    // update.
    ASSERT_TRUE(DeleteFileW(target.c_str()));
    Environment.ProgramPath = FilePath(L"good.exe");
    RunUpdater(L"TRAYAPP64=" + FileURL(L"QuilmoTray64-older.cab") + L"\r\n");
    EXPECT_FALSE(IsExistingFile(target));
    Environment.ProgramPath = FilePath(L"older.exe");
    RunUpdater(L"TRAYAPP64=" + FileURL(L"QuilmoTray64-older.cab") + L"\r\n");
    EXPECT_EQ(ReadAll(target), ReadAll(FilePath(L"older.exe")));
}

// Each entry lands under its own program file name, and nowhere else.
TEST_F(UpdateTest, TheBandsEntryInstallsTheBand) {
    EXPECT_TRUE(RunUpdater(L"DESKDLL64=" + FileURL(L"QuilmoDesk64.cab") + L"\r\n"));
    EXPECT_EQ(FilesBelow(Install), std::vector<std::wstring>{L"QuilmoDesk64.dll"});
    EXPECT_EQ(ReadAll(Install + L"QuilmoDesk64.dll"), ReadAll(FilePath(L"desk.exe")));
}

// A cabinet that declares more than any program file may hold is refused from its directory,
// before its member is written.
TEST_F(UpdateTest, AnOversizedCabinetMemberIsRefusedBeforeAnythingIsWritten) {
    const std::wstring trace = Install + L"huge-trace.log";
    SetTraceFile(trace);
    const bool needsCompletion = RunUpdater(L"TRAYAPP64=" + FileURL(L"QuilmoTray64-huge.cab") + L"\r\n");
    StopTraceFile();
    const std::string lines = ReadAll(trace);
    DeleteFileW(trace.c_str());
    EXPECT_NE(lines.find("cabinet member larger than allowed"), std::string::npos) << lines;
    EXPECT_EQ(lines.find("cabinet not unpacked"), std::string::npos) << lines;
    EXPECT_FALSE(needsCompletion);
    EXPECT_TRUE(FilesBelow(Install).empty());
}

// The file a failed copy would replace goes back by a move (the very file, not a copy of it), and
// its ".old" name is scheduled for nothing.
TEST_F(UpdateTest, AFailedCopyMovesTheInstalledFileBack) {
    const std::wstring target = Install + L"QuilmoTray64.exe";
    ASSERT_TRUE(CopyFileW(FilePath(L"old.exe").c_str(), target.c_str(), FALSE));
    BY_HANDLE_FILE_INFORMATION before{}, after{};
    {
        const qmo::TKernelHandle file(
            CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file && GetFileInformationByHandle(file.Get(), &before));
    }
    // A handle that may not read: the copy from it fails after the installed file went aside.
    TCheckedFile unreadable{FilePath(L"good.exe"), L"QuilmoTray64.exe",
                            qmo::TKernelHandle(CreateFileW(FilePath(L"good.exe").c_str(), FILE_READ_ATTRIBUTES,
                                                           FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr))};
    ASSERT_TRUE(unreadable.Handle);
    std::wstring staged;
    EXPECT_FALSE(InstallCheckedFile(unreadable, staged));
    EXPECT_TRUE(staged.empty());
    EXPECT_EQ(ReadAll(target), ReadAll(FilePath(L"old.exe")));
    {
        const qmo::TKernelHandle file(
            CreateFileW(target.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(file && GetFileInformationByHandle(file.Get(), &after));
    }
    EXPECT_EQ(after.nFileIndexLow, before.nFileIndexLow);
    EXPECT_EQ(after.nFileIndexHigh, before.nFileIndexHigh);
    EXPECT_FALSE(IsExistingFile(Install + L"QuilmoTray64.old.exe"));
    EXPECT_EQ(PendingRenames().find(L"QuilmoTray64.old.exe"), std::wstring::npos);
}

TEST_F(UpdateTest, LockedProgramFileIsStagedForTheNextRestart) {
    const std::wstring target = Install + L"QuilmoTray64.exe";
    ASSERT_TRUE(CopyFileW(FilePath(L"old.exe").c_str(), target.c_str(), FALSE));
    // Held without delete sharing, so it can neither be renamed nor replaced now.
    qmo::TKernelHandle lock(
        CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    const bool needsCompletion = RunUpdater(L"TRAYAPP64=" + FileURL(L"QuilmoTray64.cab") + L"\r\n");
    lock.Reset();
    EXPECT_TRUE(needsCompletion);
    EXPECT_EQ(ReadAll(target), ReadAll(FilePath(L"old.exe")));
    EXPECT_EQ(ReadAll(Install + L"QuilmoTray64.new.exe"), ReadAll(FilePath(L"good.exe")));
    EXPECT_NE(PendingRenames().find(L"QuilmoTray64.new.exe"), std::wstring::npos);
}

TEST_F(UpdateTest, FinishFileSwapPutsTheNewProgramInPlaceAndLeavesTheBandToTheRestart) {
    const std::wstring tray = Install + L"QuilmoTray64.exe", band = Install + L"QuilmoDesk64.dll";
    for (const std::wstring& path : {tray, band})
        ASSERT_TRUE(CopyFileW(FilePath(L"unsigned.exe").c_str(), path.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(FilePath(L"good.exe").c_str(), (Install + L"QuilmoTray64.new.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(FilePath(L"good.exe").c_str(), (Install + L"QuilmoDesk64.new.dll").c_str(), FALSE));
    FinishFileSwap(tray);
    FinishFileSwap(band);
    EXPECT_EQ(ReadAll(tray), ReadAll(FilePath(L"good.exe")));
    EXPECT_FALSE(IsExistingFile(Install + L"QuilmoTray64.new.exe"));
    EXPECT_EQ(ReadAll(band), ReadAll(FilePath(L"unsigned.exe")));
    EXPECT_TRUE(IsExistingFile(Install + L"QuilmoDesk64.new.dll"));
    EXPECT_NE(PendingRenames().find(L"QuilmoDesk64.new.dll"), std::wstring::npos);
}

// ---- The modes --------------------------------------------------------------------------------

// The installed program is the only working copy until its successor is in place: a ".new" file
// that cannot be copied (held by a scanner, a full disk) leaves the old program where it was.
TEST_F(UpdateTest, FailedFinalCopyKeepsAWorkingProgram) {
    const std::wstring tray = Install + L"QuilmoTray64.exe", staged = Install + L"QuilmoTray64.new.exe";
    ASSERT_TRUE(CopyFileW(FilePath(L"old.exe").c_str(), tray.c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(FilePath(L"good.exe").c_str(), staged.c_str(), FALSE));
    qmo::TKernelHandle held(CreateFileW(staged.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(held);
    FinishFileSwap(tray);
    held.Reset();
    EXPECT_EQ(ReadAll(tray), ReadAll(FilePath(L"old.exe")));
    EXPECT_EQ(ReadAll(staged), ReadAll(FilePath(L"good.exe")));
    // Once the file is free, the next attempt completes the swap.
    FinishFileSwap(tray);
    EXPECT_EQ(ReadAll(tray), ReadAll(FilePath(L"good.exe")));
    EXPECT_FALSE(IsExistingFile(staged));
}

// The updater mutex left abandoned by a thread that ended while holding it: the first wait on it
// afterwards (by the mode, or else by the test) is told so, and only the first.
class TAbandonedUpdateMutex {
public:
    TAbandonedUpdateMutex() {
        std::thread([this] { FHandle = CreateMutexW(nullptr, TRUE, kAppUpdateMutexName); }).join();
    }
    ~TAbandonedUpdateMutex() {
        if (FHandle) CloseHandle(FHandle);
    }
    // True when nobody has waited on the mutex since it was abandoned.
    bool Untouched() {
        const DWORD rc = WaitForSingleObject(FHandle, 0);
        if (rc == WAIT_OBJECT_0 || rc == WAIT_ABANDONED) ReleaseMutex(FHandle);
        return rc == WAIT_ABANDONED;
    }

private:
    HANDLE FHandle = nullptr;
};

// Without a list, or with one that is not made of update lines, the mode touches neither the
// mutex nor any file.
TEST_F(UpdateTest, UpdateModeWithoutAValidListEndsAtOnce) {
    const std::wstring lists[] = {
        L"",
        L"C:\\qmo-victim\\keep.txt#",
        L"TRAYAPP64=" + FileURL(L"QuilmoTray64.cab") + L"#C:\\qmo-victim\\keep.txt#",
    };
    for (const std::wstring& list : lists) {
        TAbandonedUpdateMutex mutex;
        RunUpdateMode(Environment, false, list);
        EXPECT_TRUE(mutex.Untouched()) << Narrow(list);
    }
    {
        // The check itself: a mode that runs does take the mutex.
        TAbandonedUpdateMutex mutex;
        RunUpdateMode(Environment, false, L"TRAYAPP64=" + FileURL(L"QuilmoTray64.cab?status=404") + L"#");
        EXPECT_FALSE(mutex.Untouched());
    }
    EXPECT_TRUE(FilesBelow(Install).empty());
    EXPECT_TRUE(gCalls.Started.empty());
}

// A list of some local process's making, given to the real program in both update modes: nothing
// outside the update folder is touched, read-only files included, and nothing is installed.
TEST_F(UpdateTest, UpdateModesOfTheRealProgramRefuseListsThatAreNotUpdateLines) {
    const std::wstring victims = ScratchFolder(L"victims");
    const std::wstring keep = victims + L"keep.txt", readOnly = victims + L"readonly.txt";
    for (const std::wstring& file : {keep, readOnly}) {
        HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(h, "precious", 8, &written, nullptr);
        CloseHandle(h);
    }
    ASSERT_TRUE(SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    const std::wstring program = Install + L"QuilmoTray64.exe";
    ASSERT_TRUE(CopyFileW(FilePath(L"QuilmoTray64-signed.exe").c_str(), program.c_str(), FALSE));
    // Each refusal leaves its line in the trace file that the "TRACE" setting turns on: the
    // elevated modes' own, in "Logs" of the install folder.
    Settings->WriteUserValue(L"TRACE", L"1");
    const std::wstring traceFile = Install + L"Logs\\trace.log";

    const std::wstring lists[] = {
        keep + L"#",
        L"DESKDLL64=" + readOnly + L"#",
        L"TRAYAPP64=" + FileURL(L"QuilmoTray64.cab") + L"#" + readOnly + L"#",
        L"TRAYAPP64=" + FileURL(L"QuilmoTray64.cab") + L"#DESKDLL64=" + keep + L"#",
        L"DESKDLL64=\\\\127.0.0.1\\share\\readonly.txt#",
        L"TRAYAPP64=" + BaseURL() + L"/files/..\\..\\..\\keep.txt#",
    };
    for (const std::wstring& list : lists) {
        for (const wchar_t* mode : {L"/UPDATE", L"/SILENTUPDATE"}) {
            STARTUPINFOW si{sizeof(si)};
            PROCESS_INFORMATION pi{};
            std::wstring command = L"\"" + program + L"\" " + mode + L" \"" + list + L"\"";
            ASSERT_TRUE(CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                       &si, &pi));
            EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0) << Narrow(list);
            CloseHandle(pi.hThread);
            CloseHandle(pi.hProcess);
        }
        EXPECT_EQ(ReadAll(keep), "precious") << Narrow(list);
        EXPECT_EQ(ReadAll(readOnly), "precious") << Narrow(list);
        EXPECT_NE(GetFileAttributesW(readOnly.c_str()) & FILE_ATTRIBUTE_READONLY, 0u) << Narrow(list);
        std::vector<std::wstring> files = FilesBelow(Install);
        std::erase(files, L"Logs\\trace.log");
        EXPECT_EQ(files, std::vector<std::wstring>{L"QuilmoTray64.exe"}) << Narrow(list);
    }
    EXPECT_EQ(ReadAll(program), ReadAll(FilePath(L"QuilmoTray64-signed.exe")));
    SetFileAttributesW(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
    Settings->DeleteValue(L"TRACE");
    const std::string trace = ReadAll(traceFile);
    size_t refusals = 0;
    for (size_t at = trace.find("RunUpdateMode: update list refused"); at != std::string::npos;
         at = trace.find("RunUpdateMode: update list refused", at + 1))
        ++refusals;
    EXPECT_EQ(refusals, 2 * std::size(lists)) << trace;
}

TEST_F(UpdateTest, SecondUpdateModeGivesUpWhileTheMutexIsHeld) {
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr), release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        TMutex mutex(kAppUpdateMutexName);
        (void)mutex.Acquire(0);
        SetEvent(held);
        WaitForSingleObject(release, 30000);
    });
    WaitForSingleObject(held, 30000);
    RunUpdateMode(Environment, false, L"TRAYAPP64=" + FileURL(L"QuilmoTray64.cab") + L"#");
    SetEvent(release);
    holder.join();
    CloseHandle(held);
    CloseHandle(release);
    EXPECT_FALSE(IsExistingFile(Install + L"QuilmoTray64.exe"));
    EXPECT_FALSE(IsExistingFolder(Install + L"Update"));
    EXPECT_TRUE(gCalls.Started.empty());
}

// A ".new" program that this run did not stage is never started, whoever put it there.
TEST_F(UpdateTest, UpdateModeInstallsAndHandsOverToCompletion) {
    ASSERT_TRUE(CopyFileW(FilePath(L"older.exe").c_str(), (Install + L"QuilmoTray64.new.exe").c_str(), FALSE));
    RunUpdateMode(Environment, true, L"TRAYAPP64=" + FileURL(L"QuilmoTray64.cab") + L"#");
    EXPECT_EQ(ReadAll(Install + L"QuilmoTray64.exe"), ReadAll(FilePath(L"good.exe")));
    ASSERT_EQ(gCalls.Started.size(), 1u);
    EXPECT_EQ(gCalls.Started[0].first, Install + L"QuilmoTray64.exe");
    EXPECT_EQ(gCalls.Started[0].second, L"/SILENTCOMPLETEUPDATE");
}

// The held program is staged, and the complete-update mode starts from exactly that file.
TEST_F(UpdateTest, UpdateModeHandsOverToTheProgramItStaged) {
    const std::wstring target = Install + L"QuilmoTray64.exe";
    ASSERT_TRUE(CopyFileW(FilePath(L"old.exe").c_str(), target.c_str(), FALSE));
    qmo::TKernelHandle lock(
        CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    ASSERT_TRUE(lock);
    RunUpdateMode(Environment, false, L"TRAYAPP64=" + FileURL(L"QuilmoTray64.cab") + L"#");
    lock.Reset();
    ASSERT_EQ(gCalls.Started.size(), 1u);
    EXPECT_EQ(gCalls.Started[0].first, Install + L"QuilmoTray64.new.exe");
    EXPECT_EQ(ReadAll(Install + L"QuilmoTray64.new.exe"), ReadAll(FilePath(L"good.exe")));
}

// An older program of the publisher's, delivered as the ".new" file the complete-update mode
// would start elevated: refused whole, nothing installed, nothing started.
TEST_F(UpdateTest, ARollbackThroughTheNewFileStartsNothing) {
    ASSERT_TRUE(CopyFileW(FilePath(L"good.exe").c_str(), (Install + L"QuilmoTray64.exe").c_str(), FALSE));
    RunUpdateMode(Environment, false, L"TRAYAPP64=" + FileURL(L"QuilmoTray64-new.cab") + L"#");
    EXPECT_TRUE(gCalls.Started.empty());
    EXPECT_EQ(FilesBelow(Install), std::vector<std::wstring>{L"QuilmoTray64.exe"});
}

TEST_F(UpdateTest, CompleteUpdateWithoutNewFilesCleansUpSchedulesTheBandAndRestartsTheTray) {
    ASSERT_TRUE(CopyFileW(FilePath(L"unsigned.exe").c_str(), (Install + L"QuilmoTray64.exe").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(FilePath(L"unsigned.exe").c_str(), (Install + L"QuilmoDesk64.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(FilePath(L"unsigned.exe").c_str(), (Install + L"QuilmoTray.old.exe").c_str(), FALSE));
    RunCompleteUpdateMode(Environment, false);
    EXPECT_FALSE(IsExistingFile(Install + L"QuilmoTray.old.exe"));
    EXPECT_TRUE(IsExistingFile(Install + L"QuilmoTray64.exe"));
    const std::wstring pending = PendingRenames();
    EXPECT_NE(pending.find(L"QuilmoDesk64.dll"), std::wstring::npos);
    EXPECT_EQ(pending.find(L"QuilmoDesk.dll"), std::wstring::npos);
    // The tray program was started again: the payload leaves its marker.
    for (int i = 0; i < 100 && !IsExistingFile(Install + L"started.txt"); ++i) Sleep(100);
    EXPECT_TRUE(IsExistingFile(Install + L"started.txt"));
    ASSERT_EQ(gCalls.Asked.size(), 1u);
    EXPECT_EQ(gCalls.Asked[0].first, kRestartQuestion);
    EXPECT_EQ(gCalls.Restarts, 1);
}

TEST_F(UpdateTest, SilentCompleteUpdateShowsNothing) {
    RunCompleteUpdateMode(Environment, true);
    EXPECT_TRUE(gCalls.Asked.empty());
    EXPECT_EQ(gCalls.Restarts, 0);
}

// The real program, signed like the update, updates itself: it downloads and checks the cabinet,
// swaps its own running file and starts the new program in the complete-update mode.
TEST_F(UpdateTest, RealProgramSwapsItselfAndHandsOverToTheNewProgram) {
    const std::wstring program = Install + L"QuilmoTray64.exe";
    ASSERT_TRUE(CopyFileW(FilePath(L"QuilmoTray64-signed.exe").c_str(), program.c_str(), FALSE));
    STARTUPINFOW si{sizeof(si)};
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + program + L"\" /SILENTUPDATE \"TRAYAPP64=" + FileURL(L"QuilmoTray64.cab") + L"#\"";
    ASSERT_TRUE(
        CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    const qmo::TKernelHandle process(pi.hProcess), thread(pi.hThread);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
    // The new program (the payload) was started and left its marker.
    for (int i = 0; i < 100 && !IsExistingFile(Install + L"started.txt"); ++i) Sleep(100);
    EXPECT_TRUE(IsExistingFile(Install + L"started.txt"));
    EXPECT_EQ(ReadAll(program), ReadAll(FilePath(L"good.exe")));
    EXPECT_EQ(ReadAll(Install + L"QuilmoTray64.old.exe"), ReadAll(FilePath(L"QuilmoTray64-signed.exe")));
    EXPECT_NE(PendingRenames().find(L"QuilmoTray64.old.exe"), std::wstring::npos);
}

TEST_F(UpdateTest, MigrationWithoutShortcutWritesTheRunValueOnly) {
    const wchar_t kRun[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run\\";
    MigrateTo64Bit();
    std::wstring value;
    ASSERT_TRUE(ReadRegString(HKEY_LOCAL_MACHINE, kRun, L"Quilmo", value));
    EXPECT_EQ(value, L"\"" + Install + L"QuilmoTray64.exe\" /STARTUP");
    EXPECT_FALSE(IsExistingFile(Settings->CommonProgramsFolder + L"Corvelle\\Corvelle.lnk"));
    qmo::TRegKey key;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRun, 0, KEY_SET_VALUE | RegistryViewFlag(), key.Put()) == ERROR_SUCCESS)
        RegDeleteValueW(key.Get(), L"Quilmo");
}

} // namespace
