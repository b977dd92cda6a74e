// The tests' side of the local report and update service (tests/update/report_service.py), which
// a ctest fixture starts on 127.0.0.1 and whose state folder QMO_SERVICE_DIR names (a Linux path,
// reached through Wine's Z: drive). Also the scratch settings the report and update tests share.
#pragma once

#include "net/HTTPPostQuery.h"
#include "settings/Settings.h"
#include "sysutil/FileOperations.h"
#include "sysutil/Registry.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

using namespace qmo;

namespace testsvc {

inline std::wstring LinuxToWine(const char* path) {
    std::wstring result = L"Z:";
    for (const char* p = path; *p; ++p) result += *p == '/' ? L'\\' : static_cast<wchar_t>(*p);
    return result;
}

// The service's state folder as a Windows path with a trailing backslash; empty when unset.
inline std::wstring ServiceDir() {
    const char* dir = std::getenv("QMO_SERVICE_DIR");
    if (!dir || !*dir) return {};
    std::wstring path = LinuxToWine(dir);
    if (path.back() != L'\\') path += L'\\';
    return path;
}

inline std::string ReadAll(const std::wstring& path) {
    std::string data;
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return data;
    char buffer[65536];
    DWORD read = 0;
    while (ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0) data.append(buffer, read);
    CloseHandle(file);
    return data;
}

inline std::wstring BaseURL() {
    const std::string port = ReadAll(ServiceDir() + L"port");
    return L"http://127.0.0.1:" + std::wstring(port.begin(), port.end());
}

inline std::wstring FileURL(const std::wstring& name) { return BaseURL() + L"/files/" + name; }
inline std::wstring FilePath(const std::wstring& name) { return ServiceDir() + L"files\\" + name; }

inline void SetReply(const std::string& xml) {
    std::wstring hex;
    const wchar_t* digits = L"0123456789abcdef";
    for (unsigned char c : xml) {
        hex += digits[c >> 4];
        hex += digits[c & 15];
    }
    (void)HTTPPostQuery(BaseURL() + L"/control/reply?hex=" + hex);
}

inline void ClearLog() { (void)HTTPPostQuery(BaseURL() + L"/control/clear"); }

struct TRecordedReport {
    std::wstring Path;
    std::vector<std::pair<std::wstring, std::wstring>> Pairs;
    std::map<std::wstring, std::wstring> Map() const { return {Pairs.begin(), Pairs.end()}; }
};

inline std::vector<TRecordedReport> Log() {
    std::vector<TRecordedReport> reports;
    const std::wstring text = HTTPPostQuery(BaseURL() + L"/control/log");
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find(L"\r\n", start);
        if (end == std::wstring::npos) end = text.size();
        const std::wstring line = text.substr(start, end - start);
        start = end + 2;
        if (line.empty()) continue;
        TRecordedReport report;
        size_t field = 0;
        bool first = true;
        while (field <= line.size()) {
            size_t tab = line.find(L'\t', field);
            if (tab == std::wstring::npos) tab = line.size();
            const std::wstring item = line.substr(field, tab - field);
            field = tab + 1;
            if (first) {
                report.Path = item;
                first = false;
                continue;
            }
            const size_t eq = item.find(L'=');
            report.Pairs.emplace_back(item.substr(0, eq), eq == std::wstring::npos ? L"" : item.substr(eq + 1));
        }
        reports.push_back(std::move(report));
    }
    return reports;
}

// A fresh folder below the temporary folder, emptied first.
inline std::wstring ScratchFolder(const std::wstring& name) {
    wchar_t temp[MAX_PATH] = {};
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"qmo-" + name + L"\\";
    RemoveFolderTree(folder, false);
    CreateFolderPath(folder);
    return folder;
}

// The settings object of the process, created once on the main thread in the 32-bit view.
inline void EnsureSettings() {
    if (!Settings) InitializeProcessSettings();
}

} // namespace testsvc
