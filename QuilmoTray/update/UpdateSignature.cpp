#include "update/UpdateSignature.h"

#include "UniqueHandle.h"
#include "update/UpdateSeams.h"

#include <windows.h>
#include <softpub.h>
#include <wincrypt.h>
#include <wintrust.h>

std::wstring UpdateSignerReference;

namespace {

bool TrustVerified(const std::wstring& file) {
    WINTRUST_FILE_INFO fileInfo{};
    fileInfo.cbStruct = sizeof(fileInfo);
    fileInfo.pcwszFilePath = file.c_str();
    WINTRUST_DATA data{};
    data.cbStruct = sizeof(data);
    data.dwUIChoice = WTD_UI_NONE;
    data.fdwRevocationChecks = WTD_REVOKE_NONE;
    data.dwUnionChoice = WTD_CHOICE_FILE;
    data.pFile = &fileInfo;
    data.dwStateAction = WTD_STATEACTION_VERIFY;
    GUID action = WINTRUST_ACTION_GENERIC_VERIFY_V2;
    const LONG status = WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    data.dwStateAction = WTD_STATEACTION_CLOSE;
    WinVerifyTrust(static_cast<HWND>(INVALID_HANDLE_VALUE), &action, &data);
    return status == ERROR_SUCCESS;
}

struct TSignerInfo {
    HCERTSTORE Store = nullptr;
    HCRYPTMSG Message = nullptr;
    PCCERT_CONTEXT Certificate = nullptr;
    ~TSignerInfo() {
        if (Certificate) CertFreeCertificateContext(Certificate);
        if (Message) CryptMsgClose(Message);
        if (Store) CertCloseStore(Store, 0);
    }
};

bool ReadSigner(const std::wstring& file, TSignerInfo& signer) {
    DWORD encoding = 0, contentType = 0, formatType = 0;
    if (!CryptQueryObject(CERT_QUERY_OBJECT_FILE, file.c_str(), CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                          CERT_QUERY_FORMAT_FLAG_BINARY, 0, &encoding, &contentType, &formatType, &signer.Store,
                          &signer.Message, nullptr))
        return false;
    DWORD size = 0;
    if (!CryptMsgGetParam(signer.Message, CMSG_SIGNER_CERT_INFO_PARAM, 0, nullptr, &size) || size == 0) return false;
    std::string buffer(size, '\0');
    if (!CryptMsgGetParam(signer.Message, CMSG_SIGNER_CERT_INFO_PARAM, 0, buffer.data(), &size)) return false;
    auto* info = reinterpret_cast<CERT_INFO*>(buffer.data());
    signer.Certificate = CertFindCertificateInStore(signer.Store, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING, 0,
                                                    CERT_FIND_SUBJECT_CERT, info, nullptr);
    return signer.Certificate != nullptr;
}

bool ChainTrusted(const TSignerInfo& signer) {
    CERT_CHAIN_PARA chainPara{};
    chainPara.cbSize = sizeof(chainPara);
    PCCERT_CHAIN_CONTEXT chain = nullptr;
    if (!CertGetCertificateChain(nullptr, signer.Certificate, nullptr, signer.Store, &chainPara, 0, nullptr, &chain))
        return false;
    // Time validity is WinVerifyTrust's part: a signature made while the certificate was valid
    // (and time-stamped) stays good after the certificate expires.
    CERT_CHAIN_POLICY_PARA policyPara{};
    policyPara.cbSize = sizeof(policyPara);
    policyPara.dwFlags = CERT_CHAIN_POLICY_IGNORE_ALL_NOT_TIME_VALID_FLAGS;
    CERT_CHAIN_POLICY_STATUS status{};
    status.cbSize = sizeof(status);
    constexpr DWORD kBroken = CERT_TRUST_IS_UNTRUSTED_ROOT | CERT_TRUST_IS_PARTIAL_CHAIN |
                              CERT_TRUST_IS_NOT_SIGNATURE_VALID | CERT_TRUST_IS_CYCLIC | CERT_TRUST_IS_REVOKED;
    const bool ok = CertVerifyCertificateChainPolicy(CERT_CHAIN_POLICY_AUTHENTICODE, chain, &policyPara, &status) &&
                    status.dwError == 0 && (chain->TrustStatus.dwErrorStatus & kBroken) == 0;
    CertFreeCertificateChain(chain);
    return ok;
}

}  // namespace

TSignatureResult VerifySignedFile(const std::wstring& file, std::string* signerCertificate) noexcept {
    try {
        if (!TrustVerified(file)) return srNotVerified;
        TSignerInfo signer;
        if (!ReadSigner(file, signer)) return srNotVerified;
        if (!ChainTrusted(signer)) return srUntrustedChain;
        if (signerCertificate)
            signerCertificate->assign(reinterpret_cast<const char*>(signer.Certificate->pbCertEncoded),
                                      signer.Certificate->cbCertEncoded);
        return srValid;
    } catch (...) {
        return srNotVerified;
    }
}

TSignatureResult CheckUpdateSignature(const std::wstring& file) noexcept {
    try {
        std::string reference, candidate;
        const std::wstring referenceFile = UpdateSignerReference.empty() ? UpdateProgramPath() : UpdateSignerReference;
        if (VerifySignedFile(referenceFile, &reference) != srValid) return srNoReference;
        const TSignatureResult result = VerifySignedFile(file, &candidate);
        if (result != srValid) return result;
        return candidate == reference ? srValid : srOtherSigner;
    } catch (...) {
        return srNotVerified;
    }
}
