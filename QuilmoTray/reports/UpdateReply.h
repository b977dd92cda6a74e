// What the program does with the reply to its daily report: the update offer it carries (the
// update list and the silent flag) and the remote settings changes, which are applied at once.
// Called on the daily report thread, which has selected the main thread's registry view.
#pragma once

#include "reports/UpdateReplyContent.h"

#include <string>

namespace qmo {

// Reads the reply (8-bit text in the system ANSI code page) and applies its "ToSet"/"ToDel"
// changes to `Settings`, except those that would lower safety (IsRemoteSettingChangeAllowed),
// which leave a trace line each. A reply that is not usable gives an empty offer and changes nothing;
// a failure half-way keeps what was done. Never throws.
TUpdateOffer HandleUpdateReply(const std::string& reply) noexcept;

} // namespace qmo
