// The reply to the daily report, read into the update offer and the remote settings changes.
// Whatever the reply holds, every line of the update list is ENT "=" URL of the accepted form
// with a plain file name, the list survives the trip to the elevated updater's command line
// ("#" between the lines) unchanged with at most one line per entry, and every settings change
// names a value.
#include "FuzzSupport.h"

#include "reports/UpdateLine.h"
#include "reports/UpdateReplyContent.h"

#include <string>
#include <vector>

using namespace qmo;

namespace {

// The command-line form of the list, as the daily check passes it: CR LF becomes "#".
std::wstring CommandLineForm(const std::wstring& list) {
    std::wstring text;
    for (size_t i = 0; i < list.size(); ++i) {
        if (list[i] == L'\r' && i + 1 < list.size() && list[i + 1] == L'\n') {
            text += L'#';
            ++i;
        } else {
            text += list[i];
        }
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string reply(reinterpret_cast<const char*>(data), size);
    const TUpdateReplyContent content = ReadUpdateReply(reply);
    const std::wstring& list = content.Offer.UpdateList;
    FUZZ_CHECK(!content.Offer.Silent || !list.empty());

    if (!list.empty()) {
        FUZZ_CHECK(list.size() >= 2 && list.compare(list.size() - 2, 2, L"\r\n") == 0);
        size_t start = 0, count = 0;
        while (start < list.size()) {
            const size_t end = list.find(L"\r\n", start);
            FUZZ_CHECK(end != std::wstring::npos);
            const std::wstring text = list.substr(start, end - start);
            TUpdateLine line;
            FUZZ_CHECK(ParseUpdateLine(text, line));
            FUZZ_CHECK(text == line.Entry + L"=" + line.URL);
            FUZZ_CHECK(IsUpdateEntryName(line.Entry) && IsPlainFileName(line.FileName) && !line.Target.empty());
            FUZZ_CHECK(line.URL.find_first_of(L"\"#\r\n \\") == std::wstring::npos);
            start = end + 2;
            ++count;
        }
        std::vector<TUpdateLine> lines, commandLine;
        FUZZ_CHECK(ParseUpdateList(list, L"\r\n", lines) && lines.size() == count);
        FUZZ_CHECK(ParseUpdateList(CommandLineForm(list), L"#", commandLine) && commandLine.size() == count);
        for (size_t i = 0; i < count; ++i)
            FUZZ_CHECK(commandLine[i].Entry == lines[i].Entry && commandLine[i].URL == lines[i].URL &&
                       commandLine[i].FileName == lines[i].FileName);
    }

    for (const TSettingChange& change : content.Changes) {
        FUZZ_CHECK(!change.Name.empty());
        FUZZ_CHECK(change.Name.find_first_of(L",\r\n") == std::wstring::npos);
        FUZZ_CHECK(change.Value.find_first_of(L",\r\n") == std::wstring::npos);
        FUZZ_CHECK(change.Delete ? change.Value.empty() : change.Name.find(L'=') == std::wstring::npos);
    }
    return 0;
}
