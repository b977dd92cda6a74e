/*
 * Resolves the program and signer files, each falling back when its field is empty.
 */
#include "update/UpdateEnvironment.h"

#include <windows.h>

namespace qmo {

std::wstring TUpdateEnvironment::ProgramFile() const {
    if (!ProgramPath.empty()) return ProgramPath;
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return {};
        // A result equal to the buffer size means the path was cut off, so the buffer doubles
        // (260, 520, ...) and the call repeats.
        if (n < path.size()) {
            path.resize(n);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring TUpdateEnvironment::SignerFile() const {
    return SignerReference.empty() ? ProgramFile() : SignerReference;
}

} // namespace qmo
