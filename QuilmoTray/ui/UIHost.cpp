/*
 * Keeps the one process-wide host pointer: InstallUIHost sets it, UIHost reads it.
 */
#include "ui/UIHost.h"

namespace qmo {

namespace {

TUIHost* Host = nullptr;

} // namespace

void InstallUIHost(TUIHost* host) noexcept { Host = host; }

TUIHost* UIHost() noexcept { return Host; }

} // namespace qmo
