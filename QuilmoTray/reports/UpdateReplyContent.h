// What the reply to the daily report carries, read without applying any of it: the update offer
// (the update list and the silent flag) and the remote settings changes in document order.
// Pure text logic over the XML reader, no Windows headers, so it also builds natively and is
// fuzzed; applying the changes is HandleUpdateReply's part. Any thread.
#pragma once

#include <string>
#include <vector>

namespace qmo {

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
// of status "OK" gives nothing. Lines without a URL or for an unknown entry are passed over (they
// deliver nothing); an update list with any other line that the update mode would refuse, or
// with two lines for one entry, is dropped whole. Throws only when memory runs out.
[[nodiscard]] TUpdateReplyContent ReadUpdateReply(const std::string& reply);

// Whether a reply may make this settings change. Remote configuration may not lower safety: it
// never turns the trace file on, and it sets no URL setting ("URL_" names) to anything but an
// https URL. Deleting a value (which falls back to the built-in one) is allowed, except for the
// usage reports switch (USAGEREPORTS), which a reply can neither set nor delete.
[[nodiscard]] bool IsRemoteSettingChangeAllowed(const TSettingChange& change);

} // namespace qmo
