#include "update/Download.h"

#include "net/HTTPGet.h"
#include "sysutil/FileOperations.h"
#include "sysutil/StreamWriter.h"
#include "sysutil/Trace.h"

#include <memory>

namespace qmo {

TDownload::TDownload(std::wstring url, std::wstring fileName) : URL(std::move(url)), FileName(std::move(fileName)) {}

// Runs after every progress report and at the end; the last run decides the outcome.
void TDownload::CheckState(THTTPGet& http) {
    if (Terminated()) {
        http.Abort();
        FSucceeded = false;
        return;
    }
    FSucceeded =
        http.ErrorCode() == 0 && http.StatusCode() == 200 && FileSizeOf(FileName) == static_cast<int64_t>(Total.load());
}

void TDownload::Execute() {
    FFinished = false;
    try {
        if (IsExistingFile(FileName)) ForceDeleteFile(FileName);
        auto writer = std::make_unique<TFileWriter>();
        if (writer->Open(FileName)) {
            auto http = std::make_unique<THTTPGet>();
            http->OnProgress = [this](THTTPGet& sender, std::uint32_t position, std::uint32_t total) {
                Total = total;
                Position = position;
                // More than the announced size (or anything when none was announced) can never
                // pass the size check: stop before it fills the disk.
                if (position > total) sender.Abort();
                CheckState(sender);
            };
            http->OnComplete = [this](THTTPGet& sender) {
                Position = Total.load();
                CheckState(sender);
            };
            http->Output = writer.get();
            http->MaxBytes = kMaxUpdateFileBytes;
            http->SetURL(URL);
            const bool ok = http->Perform();
            writer->Close();
            if (!ok) ForceDeleteFile(FileName);
            // The file is closed now, so its size on disk is final.
            CheckState(*http);
        }
    } catch (...) {
        TraceCaught();
        FSucceeded = false;
    }
    FFinished = true;
}

} // namespace qmo
