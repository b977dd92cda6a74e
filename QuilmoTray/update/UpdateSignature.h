// The check every downloaded program file passes before it may enter the install folder: an
// intact Authenticode signature, a signer chain that ends in a trusted root under the Authenticode
// policy with no certificate known to be revoked, the same publisher as the running program
// (same subject, chained to the same root, so a renewed certificate keeps updates working), and a
// version newer than the installed file's.
//
// The file is checked through a handle its caller holds open without write or delete sharing, so
// the bytes that were checked are the bytes that get installed. The chain is checked explicitly:
// some WinVerifyTrust versions (Wine 8) accept an untrusted root. Revocation is looked up in the
// local cache only: an elevated updater must not wait on the network, and an unknown status is no
// reason to refuse.
//
// Functions without state apart from the reference path below; any thread; never throw.
#pragma once

#include <windows.h>

#include <string>

enum TSignatureResult {
    srValid,
    srNotVerified, // unsigned, altered or unreadable
    srUntrustedChain, // the chain does not reach a trusted root, the policy refuses it, or revoked
    srOtherSigner, // signed by another publisher than the running program's, or under another root
    srNoReference, // the running program itself carries no valid signature
    srNotNewer, // no version resource, or not newer than the installed file
};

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
// replace (it need not exist).
[[nodiscard]] TSignatureResult CheckUpdateFile(HANDLE file, const std::wstring& path,
                                               const std::wstring& installed) noexcept;
// Signature, chain and publisher only, opening the file itself.
[[nodiscard]] TSignatureResult CheckUpdateSignature(const std::wstring& path) noexcept;

// The four parts of a file's version (VS_FIXEDFILEINFO) as one number; 0 without a version
// resource.
[[nodiscard]] unsigned long long FileVersionNumber(const std::wstring& path) noexcept;

// The file whose publisher updates must share; empty means the running program.
extern std::wstring UpdateSignerReference;
