/*
 * Checks Authenticode signatures on program files and decides whether a downloaded file may
 * replace an installed one. VerifyHandle runs WinVerifyTrust on an open handle and reads the first
 * signer's certificate from the trust provider's state. ChainTrusted then rebuilds that
 * certificate's chain with online revocation, judges it by the Authenticode policy and records the
 * root. CheckPublisher compares the candidate's subject and root with those of the environment's
 * SignerFile, and CheckUpdateFile adds the product, original file name and version checks. Each
 * public function catches every exception, traces it and answers NotVerified, or 0 for the version
 * number.
 */
#include "update/UpdateSignature.h"

#include "UniqueHandle.h"
#include "sysutil/FileVersion.h"
#include "sysutil/TextUtils.h"
#include "sysutil/Trace.h"

#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

#include <vector>

namespace qmo {

namespace {

// Copies the raw bytes into a std::string, so encoded names and certificates compare byte for byte
// through TSignerIdentity's defaulted ==.
std::string Bytes(const BYTE* data, DWORD size) { return std::string(reinterpret_cast<const char*>(data), size); }

// CERT_CHAIN_PARA with the fields after the usage, which MinGW declares only on request.
struct TChainParaWithTimeout {
    DWORD cbSize;
    CERT_USAGE_MATCH RequestedUsage;
    CERT_USAGE_MATCH RequestedIssuancePolicy;
    // Carries kRevocationTimeoutMs. With CERT_CHAIN_REVOCATION_ACCUMULATIVE_TIMEOUT it bounds the
    // retrievals of the whole chain, not each one.
    DWORD dwUrlRetrievalTimeout;
    BOOL fCheckRevocationFreshnessTime;
    DWORD dwRevocationFreshnessTime;
    LPFILETIME pftCacheResync;
};

// The chain of the signer WinVerifyTrust found, built again with revocation asked online (within
// one timeout for the whole chain), and judged by the Authenticode policy.
bool ChainTrusted(PCCERT_CONTEXT signer, std::string* root) {
    // Value-initialisation leaves the requested usage and issuance policy empty, so the chain is
    // not limited to a usage.
    TChainParaWithTimeout chainPara{};
    // The size of the longer struct tells CertGetCertificateChain that the timeout fields are
    // present.
    chainPara.cbSize = sizeof(chainPara);
    chainPara.dwUrlRetrievalTimeout = kRevocationTimeoutMs;
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    constexpr DWORD kChainFlags =
        CERT_CHAIN_REVOCATION_CHECK_CHAIN_EXCLUDE_ROOT | CERT_CHAIN_REVOCATION_ACCUMULATIVE_TIMEOUT;
    // A null engine and null time mean the default chain engine and the current time. The signer's
    // store supplies the intermediates that WinVerifyTrust took from the signature.
    if (!CertGetCertificateChain(nullptr, signer, nullptr, signer->hCertStore,
                                 reinterpret_cast<CERT_CHAIN_PARA*>(&chainPara), kChainFlags, nullptr, &chain))
        return false;
    // Time validity is WinVerifyTrust's part: a signature made while the certificate was valid
    // (and time-stamped) stays good after the certificate expires. An unknown or offline
    // revocation status is accepted (see the header); a revoked certificate never is.
    CERT_CHAIN_POLICY_PARA policyPara{};
    policyPara.cbSize = sizeof(policyPara);
    policyPara.dwFlags =
        CERT_CHAIN_POLICY_IGNORE_ALL_NOT_TIME_VALID_FLAGS | CERT_CHAIN_POLICY_IGNORE_ALL_REV_UNKNOWN_FLAGS;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof(status);
    // Refused whatever the policy says, because the policy flags above ignore time validity and
    // unknown revocation. A root that is not trusted is refused here even where the policy lets it
    // through.
    constexpr DWORD kBroken = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
        CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_CYCLIC | CERT_TRUST_IS_REVOKED;
    // The cChain and cElement tests also guard the indexing that fetches the root below.
    bool ok = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, chain, &policyPara, &status) &&
        status.dwError == 0 && (chain->TrustStatus.dwErrorStatus & kBroken) == 0 && chain->cChain > 0 &&
        chain->rgpChain[0]->cElement > 0;
    // Only a refused chain changes the result. An unknown or offline revocation status is traced
    // and the chain still passes.
    if (!ok)
        Trace(L"chain refused, trust status " + std::to_wstring(chain->TrustStatus.dwErrorStatus) + L", policy " +
              ErrorText(status.dwError));
    else if (chain->TrustStatus.dwErrorStatus &
             (CERT_TRUST_REVOCATION_STATUS_UNKNOWN | CERT_TRUST_IS_OFFLINE_REVOCATION))
        Trace(L"revocation status unknown (no answer in time); accepted on the signature");
    if (ok && root) {
        const CERT_SIMPLE_CHAIN* simple = chain->rgpChain[0];
        // The last element of the first simple chain is the root the chain ends in. Its encoded
        // bytes are copied before the chain is freed, because the context belongs to the chain.
        PCCERT_CONTEXT last = simple->rgpElement[simple->cElement - 1]->pCertContext;
        *root = Bytes(last->pbCertEncoded, last->cbCertEncoded);
    }
    CertFreeCertificateChain(chain);
    return ok;
}

// WinVerifyTrust on the open file; the signer comes from its own state, not from reading the
// file a second time.
TSignatureResult VerifyHandle(HANDLE file, const std::wstring& path, TSignerIdentity* identity) {
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = path.c_str();
    fileInfo.hFile = file;
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    // WinVerifyTrust does no revocation check and retrieves URLs only from the cache. The online
    // revocation check, with its timeout, is left to ChainTrusted.
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwProvFlags = WTD_CACHE_ONLY_URL_RETRIEVAL;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    // The verify action keeps the provider state open so the signer can be read afterwards. The
    // scope exit below closes it on every return path.
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    qmo::TScopeExit close([&] {
        data.dwStateAction = WTD_STATEACTION_CLOSE;
        WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    });
    if (status != ERROR_SUCCESS) return TSignatureResult::NotVerified;
    CRYPT_PROVIDER_DATA* provider = WTHelperProvDataFromStateData(data.hWVTStateData);
    // Signer 0, not a counter-signer, is the primary signer. Certificate 0 of that signer is its
    // own certificate.
    CRYPT_PROVIDER_SGNR* signer = provider ? WTHelperGetProvSignerFromChain(provider, 0, FALSE, 0) : nullptr;
    CRYPT_PROVIDER_CERT* certificate = signer ? WTHelperGetProvCertFromChain(signer, 0) : nullptr;
    if (!certificate || !certificate->pCert) return TSignatureResult::NotVerified;
    std::string root;
    // The root is only filled in when the chain passes. Identity is written only for a Valid
    // result.
    if (!ChainTrusted(certificate->pCert, &root)) return TSignatureResult::UntrustedChain;
    if (identity) {
        const CERT_NAME_BLOB& subject = certificate->pCert->pCertInfo->Subject;
        identity->Subject = Bytes(subject.pbData, subject.cbData);
        identity->Root = std::move(root);
    }
    return TSignatureResult::Valid;
}

qmo::TKernelHandle OpenForCheck(const std::wstring& path) {
    // Read sharing only: while the handle is open, no other process can write, delete or rename
    // the file.
    return qmo::TKernelHandle(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The reference is verified first on every call. An unsigned or untrusted running program
// therefore gives NoReference, whatever the candidate is.
TSignatureResult CheckPublisher(const TUpdateEnvironment& environment, HANDLE file, const std::wstring& path) {
    TSignerIdentity reference, candidate;
    if (VerifySignedFile(environment.SignerFile(), &reference) != TSignatureResult::Valid)
        return TSignatureResult::NoReference;
    const TSignatureResult result = VerifyHandle(file, path, &candidate);
    if (result != TSignatureResult::Valid) return result;
    // Both the subject and the root must match. A renewed certificate with the same subject under
    // the same root passes; the same subject under another root gives OtherSigner.
    return candidate == reference ? TSignatureResult::Valid : TSignatureResult::OtherSigner;
}

} // namespace

const wchar_t* SignatureResultText(TSignatureResult result) noexcept {
    switch (result) {
    case TSignatureResult::Valid:
        return L"valid";
    case TSignatureResult::NotVerified:
        return L"unsigned, altered or unreadable";
    case TSignatureResult::UntrustedChain:
        return L"untrusted or revoked chain";
    case TSignatureResult::OtherSigner:
        return L"another publisher";
    case TSignatureResult::NoReference:
        return L"the running program is not signed";
    case TSignatureResult::NotNewer:
        return L"not newer than the installed file";
    case TSignatureResult::OtherProduct:
        return L"another product or program file";
    }
    // Reached only for a value outside the enumerators.
    return L"?";
}

TSignatureResult VerifySignedFile(HANDLE file, const std::wstring& path, TSignerIdentity* signer) noexcept {
    try {
        return VerifyHandle(file, path, signer);
    } catch (...) {
        TraceCaught();
        return TSignatureResult::NotVerified;
    }
}

// The handle is closed when `file` goes out of scope, after the check.
TSignatureResult VerifySignedFile(const std::wstring& path, TSignerIdentity* signer) noexcept {
    try {
        const qmo::TKernelHandle file = OpenForCheck(path);
        if (!file) return TSignatureResult::NotVerified;
        return VerifyHandle(file.Get(), path, signer);
    } catch (...) {
        TraceCaught();
        return TSignatureResult::NotVerified;
    }
}

TSignatureResult CheckUpdateSignature(const TUpdateEnvironment& environment, const std::wstring& path) noexcept {
    try {
        const qmo::TKernelHandle file = OpenForCheck(path);
        if (!file) return TSignatureResult::NotVerified;
        return CheckPublisher(environment, file.Get(), path);
    } catch (...) {
        TraceCaught();
        return TSignatureResult::NotVerified;
    }
}

// The order is publisher, then product and name, then version, so a file from another signer is
// reported as OtherSigner before its version resource is read.
TSignatureResult CheckUpdateFile(const TUpdateEnvironment& environment, HANDLE file, const std::wstring& path,
                                 const std::wstring& installed) noexcept {
    try {
        const TSignatureResult result = CheckPublisher(environment, file, path);
        if (result != TSignatureResult::Valid) return result;
        // The caller's handle keeps the file from changing, so reading the version by path reads
        // the checked bytes.
        const TFileVersion candidate(path);
        // Read from the reference program. When it has no ProductName, every candidate is refused
        // as OtherProduct.
        const std::wstring product = TFileVersion(environment.SignerFile()).StringValue(L"ProductName");
        // For "C:\Prog\Q.exe", find_last_of returns the last backslash and +1 gives "Q.exe". With
        // no separator, npos + 1 wraps to 0 and the whole string is used.
        const std::wstring installedName = installed.substr(installed.find_last_of(L"\\/") + 1);
        if (!candidate.Valid() || product.empty() || candidate.StringValue(L"ProductName") != product ||
            !SameTextOrdinal(candidate.StringValue(L"OriginalFilename"), installedName))
            return TSignatureResult::OtherProduct;
        // 0 means no readable version resource, so a file without one is NotNewer.
        const unsigned long long version = FileVersionNumber(path);
        if (version == 0) return TSignatureResult::NotNewer;
        if (GetFileAttributesW(installed.c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (version <= FileVersionNumber(installed)) return TSignatureResult::NotNewer;
        } else if (version < FileVersionNumber(environment.ProgramFile())) {
            // A program file missing from the installation comes back at least as new as the
            // program that installs it.
            return TSignatureResult::NotNewer;
        }
        return TSignatureResult::Valid;
    } catch (...) {
        TraceCaught();
        return TSignatureResult::NotVerified;
    }
}

unsigned long long FileVersionNumber(const std::wstring& path) noexcept {
    try {
        DWORD ignored = 0;
        const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
        if (size == 0) return 0;
        std::vector<BYTE> block(size);
        if (!GetFileVersionInfoW(path.c_str(), 0, size, block.data())) return 0;
        VS_FIXEDFILEINFO* info = nullptr;
        UINT length = 0;
        // The length check comes before the fields are read, and the signature field must hold the
        // fixed-info marker.
        if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length) || !info ||
            length < sizeof(VS_FIXEDFILEINFO) || info->dwSignature != 0xFEEF04BD)
            return 0;
        return (static_cast<unsigned long long>(info->dwFileVersionMS) << 32) | info->dwFileVersionLS;
    } catch (...) {
        TraceCaught();
        return 0;
    }
}

} // namespace qmo
