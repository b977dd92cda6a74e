/*
 * Reads the reply with ReadUpdateReply and applies its changes in document order, writing or
 * deleting only those that IsRemoteSettingChangeAllowed passes; the offer is returned even without
 * Settings.
 */
#include "reports/UpdateReply.h"

#include "settings/Settings.h"
#include "sysutil/Trace.h"

namespace qmo {

TUpdateOffer HandleUpdateReply(const std::string& reply) noexcept {
    TUpdateOffer offer;
    try {
        TUpdateReplyContent content = ReadUpdateReply(reply);
        // Taken before any change is applied, so a throw while writing settings still returns the
        // offer.
        offer = std::move(content.Offer);
        if (!Settings) return offer;
        for (const TSettingChange& change : content.Changes) {
            if (!IsRemoteSettingChangeAllowed(change)) {
                Trace(L"remote setting refused: " + change.Name);
                continue;
            }
            if (change.Delete) Settings->DeleteValue(change.Name);
            else Settings->WriteUserValue(change.Name, change.Value);
        }
    } catch (...) {
        TraceCaught();
    }
    return offer;
}

} // namespace qmo
