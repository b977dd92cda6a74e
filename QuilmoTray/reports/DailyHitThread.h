// The daily usage report: sends the report once per day (LAST_HIT is stored before sending, so a
// failed report still counts) and reads the update offer and settings changes of the reply.
// With the usage reports switched off (TSettings::GetUsageReports) it sends nothing.
//
// Created by RunDailyCheck on the main thread, which waits for Done while pumping messages, then
// reads UpdateList and Silent and frees the thread. The results are written before Done is set.
#pragma once

#include "reports/WaitThread.h"

#include <string>
#include <vector>

namespace qmo {

class TDailyHitThread : public TWaitThread {
public:
    TDailyHitThread() = default;

    // Lines NAME "=" file name of the program files whose versions are reported.
    std::vector<std::wstring> FileList;
    std::wstring UpdateList;
    bool Silent = false;
    int HttpStatus = 0;
    // Whether this run passed the day gate and sent a report.
    bool Sent = false;

protected:
    void Execute() override;
};

// The built-in file list used when the program carries no "FILELIST" resource.
std::vector<std::wstring> DefaultReportFileList();
// The "FILELIST" RT_RCDATA resource of the program, split into lines; empty when absent.
std::vector<std::wstring> LoadFileListResource();
// The "VER" value: NAME "=" version "," for each listed file that exists in the install folder.
std::wstring BuildVersionList(const std::vector<std::wstring>& fileList, const std::wstring& installFolder);
// Whole days from `installDate` to the midnight of `now`, rounded half to even.
long long DaysSinceInstall(double now, double installDate);

} // namespace qmo
