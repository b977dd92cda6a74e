// Message pumps for tests that wait on windows of their own thread: the thread keeps handling its
// messages (and the messages other threads send it) while it waits.
#pragma once

#include <windows.h>

#include <functional>

namespace testsupport {

// Handles messages until pred() holds; false when timeoutMs passed first.
bool PumpUntil(const std::function<bool()>& pred, DWORD timeoutMs = 10000);

} // namespace testsupport
