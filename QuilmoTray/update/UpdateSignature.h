// The check every downloaded program file passes before it may enter the install folder: an
// intact Authenticode signature, a signer chain that ends in a trusted root under the Authenticode
// policy with no certificate known to be revoked, the same publisher as the running program
// (same subject, chained to the same root, so a renewed certificate keeps updates working), a
// version resource that names this product and the program file it is installed as (so another
// signed program of the same publisher cannot take the menu's place), and a version newer than
// the installed file's (no rollback to an older, vulnerable release).
//
// The file is checked through a handle its caller holds open without write or delete sharing, so
// the bytes that were checked are the bytes that get installed. The chain is checked explicitly:
// some WinVerifyTrust versions (Wine 8) accept an untrusted root. Revocation is asked of the
// certificate authorities online, within kRevocationTimeoutMs for the whole chain: a certificate
// reported revoked is refused; when no answer comes (offline, a server down) the status stays
// unknown and the file is accepted on its signature, publisher and version, so that a machine
// without network access to the authorities still gets updates.
//
// Functions without state; the update environment names the reference program; any thread; never
// throw.
#pragma once

#include "update/UpdateEnvironment.h"

#include <windows.h>

#include <string>

namespace qmo {

enum class TSignatureResult {
    Valid,
    NotVerified, // unsigned, altered or unreadable
    UntrustedChain, // the chain does not reach a trusted root, the policy refuses it, or revoked
    OtherSigner, // signed by another publisher than the running program's, or under another root
    NoReference, // the running program itself carries no valid signature
    NotNewer, // no version resource, or not newer than the installed file
    OtherProduct, // the version resource names another product or program file
};

inline constexpr unsigned kRevocationTimeoutMs = 15000;

// The result in a few words, for the trace.
[[nodiscard]] const wchar_t* SignatureResultText(TSignatureResult result) noexcept;

// Who signed a file: the signer certificate's encoded subject name and the encoded certificate
// of the root its chain ends in.
struct TSignerIdentity {
    std::string Subject;
    std::string Root;
    [[nodiscard]] bool operator==(const TSignerIdentity&) const = default;
};

// Signature and chain of the file behind `file` (`path` names it for the trust provider).
[[nodiscard]] TSignatureResult VerifySignedFile(HANDLE file, const std::wstring& path,
                                                TSignerIdentity* signer) noexcept;
// The same, opening the file itself: for the reference program.
[[nodiscard]] TSignatureResult VerifySignedFile(const std::wstring& path, TSignerIdentity* signer) noexcept;

// The full check of a downloaded file held open as `file`; `installed` is the file it would
// replace (it need not exist) and whose name its version resource must give as its original file
// name. Where nothing is installed yet, the file must not be older than the environment's program.
[[nodiscard]] TSignatureResult CheckUpdateFile(const TUpdateEnvironment& environment, HANDLE file,
                                               const std::wstring& path, const std::wstring& installed) noexcept;
// Signature, chain and publisher only, opening the file itself.
[[nodiscard]] TSignatureResult CheckUpdateSignature(const TUpdateEnvironment& environment,
                                                    const std::wstring& path) noexcept;

// The four parts of a file's version (VS_FIXEDFILEINFO) as one number; 0 without a version
// resource.
[[nodiscard]] unsigned long long FileVersionNumber(const std::wstring& path) noexcept;

} // namespace qmo
