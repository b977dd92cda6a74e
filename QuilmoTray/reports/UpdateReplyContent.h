// What the reply to the daily report carries, read without applying any of it: the update offer
// (the update list and the silent flag) and the remote settings changes in document order.
// Pure text logic over the XML reader, no Windows headers, so it also builds natively and is
// fuzzed; applying the changes is HandleUpdateReply's part. Any thread.
#pragma once

#include <string>
#include <vector>

struct TUpdateOffer {
    // Lines ENT "=" URL, each ended by CR LF, in document order.
    std::wstring UpdateList;
    bool Silent = false;
};

struct TSettingChange {
    bool Delete = false; // a "ToDel" item; otherwise a "ToSet" item
    std::wstring Name;
    std::wstring Value; // empty for a deletion
};

struct TUpdateReplyContent {
    TUpdateOffer Offer;
    std::vector<TSettingChange> Changes;
};

// Reads the reply (8-bit text in the system ANSI code page). A reply without a "ClientResult"
// of status "OK" gives nothing; an update list with any line that is not a known entry with a
// plain download URL is dropped whole. Throws only when memory runs out.
[[nodiscard]] TUpdateReplyContent ReadUpdateReply(const std::string& reply);
