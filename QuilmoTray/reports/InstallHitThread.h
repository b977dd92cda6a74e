// The install or uninstall report: one POST of the request URL built at construction, whose reply
// is ignored. Created by SendInstallReport/SendUninstallReport and waited for at most 30 s; a
// report still running then is left to end with the one-shot process.
#pragma once

#include "reports/WaitThread.h"

#include <string>

namespace qmo {

class TInstallHitThread : public TWaitThread {
public:
    // Builds ReportURL from the template (URL_INSTALLHIT): "%CR%" becomes the encoded CFG and UID
    // pairs, "%Action%" "INQMO" or "UNQMO". Reads the settings on the calling thread.
    TInstallHitThread(const std::wstring& urlTemplate, bool install);

    [[nodiscard]] const std::wstring& ReportURL() const noexcept { return FReportURL; }
    [[nodiscard]] bool Install() const noexcept { return FInstall; }

protected:
    void Execute() override;

private:
    std::wstring FReportURL;
    bool FInstall;
};

// `text` with every occurrence of `pattern` (A-Z compared ignoring case) replaced by `value`.
[[nodiscard]] std::wstring ReplaceTextIgnoreCase(const std::wstring& text, const std::wstring& pattern,
                                                 const std::wstring& value);

} // namespace qmo
