// The check every downloaded program file passes before it may enter the install folder: an
// intact Authenticode signature, a signer chain that ends in a trusted root under the Authenticode
// policy, and a signer certificate identical to the one that signed the running program. The chain
// is checked explicitly: some WinVerifyTrust versions (Wine 8) accept an untrusted root.
//
// Functions without state apart from the reference path below; any thread; never throw.
#pragma once

#include <string>

enum TSignatureResult {
    srValid,
    srNotVerified,     // unsigned, altered or unreadable
    srUntrustedChain,  // the chain does not reach a trusted root, or the policy refuses it
    srOtherSigner,     // signed by someone else than the running program's publisher
    srNoReference,     // the running program itself carries no valid signature
};

[[nodiscard]] TSignatureResult CheckUpdateSignature(const std::wstring& file) noexcept;
// The same three checks without the comparison; true with the signer's encoded certificate.
[[nodiscard]] TSignatureResult VerifySignedFile(const std::wstring& file, std::string* signerCertificate) noexcept;

// The file whose signer updates must share; empty means the running program.
extern std::wstring UpdateSignerReference;
