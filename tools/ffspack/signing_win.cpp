// The maker's signatures on Windows, with the system's CNG for the keys, the
// hash and the signature, and its CryptoAPI for Base64. The private key file
// is the PKCS#8 form that OpenSSL writes for a P-256 key, so that a key made
// on either system signs on the other.
#include <windows.h>

#include <bcrypt.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "signing.h"

namespace {

const size_t COORDINATE_SIZE = 32;

// PrivateKeyInfo { version 0, { id-ecPublicKey, prime256v1 }, OCTET STRING {
// ECPrivateKey { 1, OCTET STRING d, [1] BIT STRING 04 X Y } } }: for this one
// curve every length is fixed, so only d, X and Y vary.
const unsigned char g_before_d[] = {0x30, 0x81, 0x87, 0x02, 0x01, 0x00, 0x30, 0x13, 0x06,
                                    0x07, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x02, 0x01, 0x06,
                                    0x08, 0x2A, 0x86, 0x48, 0xCE, 0x3D, 0x03, 0x01, 0x07,
                                    0x04, 0x6D, 0x30, 0x6B, 0x02, 0x01, 0x01, 0x04, 0x20};
const unsigned char g_before_point[] = {0xA1, 0x44, 0x03, 0x42, 0x00, 0x04};
const size_t g_der_size =
    sizeof g_before_d + COORDINATE_SIZE + sizeof g_before_point + 2 * COORDINATE_SIZE;

const char g_pem_begin[] = "-----BEGIN PRIVATE KEY-----";
const char g_pem_end[] = "-----END PRIVATE KEY-----";

// The key blob that CNG imports and exports: header, X, Y, d.
struct PrivateBlob {
    BCRYPT_ECCKEY_BLOB header;
    unsigned char values[3 * COORDINATE_SIZE];
};

std::string hex(const unsigned char* bytes, size_t size) {
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        text.push_back(digits[bytes[i] >> 4]);
        text.push_back(digits[bytes[i] & 15]);
    }
    return text;
}

bool failed(const std::string& what, NTSTATUS status, std::string* error) {
    char code[16];
    snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(status));
    *error = what + " (" + code + ")";
    return false;
}

std::string pem_of(const std::vector<unsigned char>& der) {
    DWORD size = 0;
    const DWORD flags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    CryptBinaryToStringA(der.data(), static_cast<DWORD>(der.size()), flags, nullptr, &size);
    std::string base64(size, '\0');
    CryptBinaryToStringA(der.data(), static_cast<DWORD>(der.size()), flags, &base64[0], &size);
    base64.resize(size);
    std::string pem = std::string(g_pem_begin) + "\n";
    for (size_t at = 0; at < base64.size(); at += 64) {
        pem += base64.substr(at, 64) + "\n";
    }
    return pem + g_pem_end + "\n";
}

bool blob_of(const std::string& pem, PrivateBlob* blob) {
    size_t begin = pem.find(g_pem_begin);
    size_t end = pem.find(g_pem_end);
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        return false;
    }
    std::string base64 = pem.substr(begin + strlen(g_pem_begin), end - begin - strlen(g_pem_begin));
    unsigned char der[g_der_size + 1];
    DWORD size = sizeof der;
    if (!CryptStringToBinaryA(base64.c_str(), static_cast<DWORD>(base64.size()),
                              CRYPT_STRING_BASE64, der, &size, nullptr, nullptr) ||
        size != g_der_size || memcmp(der, g_before_d, sizeof g_before_d) != 0 ||
        memcmp(der + sizeof g_before_d + COORDINATE_SIZE, g_before_point, sizeof g_before_point) !=
            0) {
        return false;
    }
    blob->header = {BCRYPT_ECDSA_PRIVATE_P256_MAGIC, COORDINATE_SIZE};
    const unsigned char* point = der + sizeof g_before_d + COORDINATE_SIZE + sizeof g_before_point;
    memcpy(blob->values, point, 2 * COORDINATE_SIZE);
    memcpy(blob->values + 2 * COORDINATE_SIZE, der + sizeof g_before_d, COORDINATE_SIZE);
    return true;
}

// An algorithm provider of CNG, closed when it goes out of scope.
struct Provider {
    BCRYPT_ALG_HANDLE handle = nullptr;
    NTSTATUS status;
    explicit Provider(LPCWSTR algorithm)
        : status(BCryptOpenAlgorithmProvider(&handle, algorithm, nullptr, 0)) {}
    ~Provider() {
        if (status == 0) {
            BCryptCloseAlgorithmProvider(handle, 0);
        }
    }
    Provider(const Provider&) = delete;
    Provider& operator=(const Provider&) = delete;
};

bool sha256(const std::string& bytes, unsigned char* digest, std::string* error) {
    Provider algorithm(BCRYPT_SHA256_ALGORITHM);
    if (algorithm.status != 0) {
        return failed("cannot hash", algorithm.status, error);
    }
    BCRYPT_HASH_HANDLE hash = nullptr;
    NTSTATUS status = BCryptCreateHash(algorithm.handle, &hash, nullptr, 0, nullptr, 0, 0);
    if (status == 0) {
        status = BCryptHashData(hash, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                static_cast<ULONG>(bytes.size()), 0);
        status = status == 0 ? BCryptFinishHash(hash, digest, COORDINATE_SIZE, 0) : status;
        BCryptDestroyHash(hash);
    }
    return status == 0 || failed("cannot hash", status, error);
}

} // namespace

bool signing_keygen(std::string* private_pem, std::string* public_hex, std::string* error) {
    Provider algorithm(BCRYPT_ECDSA_P256_ALGORITHM);
    if (algorithm.status != 0) {
        return failed("cannot make a P-256 key", algorithm.status, error);
    }
    BCRYPT_KEY_HANDLE key = nullptr;
    PrivateBlob blob = {};
    ULONG size = 0;
    NTSTATUS status = BCryptGenerateKeyPair(algorithm.handle, &key, 256, 0);
    if (status == 0) {
        status = BCryptFinalizeKeyPair(key, 0);
        status = status == 0
                     ? BCryptExportKey(key, nullptr, BCRYPT_ECCPRIVATE_BLOB,
                                       reinterpret_cast<PUCHAR>(&blob), sizeof blob, &size, 0)
                     : status;
        BCryptDestroyKey(key);
    }
    if (status != 0 || size != sizeof blob) {
        return failed("cannot make a P-256 key", status, error);
    }
    std::vector<unsigned char> der(g_before_d, g_before_d + sizeof g_before_d);
    der.insert(der.end(), blob.values + 2 * COORDINATE_SIZE, blob.values + 3 * COORDINATE_SIZE);
    der.insert(der.end(), g_before_point, g_before_point + sizeof g_before_point);
    der.insert(der.end(), blob.values, blob.values + 2 * COORDINATE_SIZE);
    *private_pem = pem_of(der);
    *public_hex = hex(blob.values, 2 * COORDINATE_SIZE);
    SecureZeroMemory(&blob, sizeof blob);
    return true;
}

bool signing_sign(const std::string& private_pem, const std::string& bytes,
                  std::string* signature_hex, std::string* error) {
    PrivateBlob blob;
    if (!blob_of(private_pem, &blob)) {
        *error = "not an EC P-256 private key (unencrypted PEM)";
        return false;
    }
    unsigned char digest[COORDINATE_SIZE];
    if (!sha256(bytes, digest, error)) {
        return false;
    }
    Provider algorithm(BCRYPT_ECDSA_P256_ALGORITHM);
    if (algorithm.status != 0) {
        return failed("cannot sign", algorithm.status, error);
    }
    BCRYPT_KEY_HANDLE key = nullptr;
    unsigned char signature[2 * COORDINATE_SIZE];
    ULONG size = 0;
    NTSTATUS status = BCryptImportKeyPair(algorithm.handle, nullptr, BCRYPT_ECCPRIVATE_BLOB, &key,
                                          reinterpret_cast<PUCHAR>(&blob), sizeof blob, 0);
    SecureZeroMemory(&blob, sizeof blob);
    if (status == 0) {
        status = BCryptSignHash(key, nullptr, digest, sizeof digest, signature, sizeof signature,
                                &size, 0);
        BCryptDestroyKey(key);
    }
    if (status != 0 || size != sizeof signature) {
        return failed("cannot sign", status, error);
    }
    *signature_hex = hex(signature, sizeof signature);
    return true;
}
