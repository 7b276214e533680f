#include "engine/disk/KDBPageCipher.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/kdf.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <string>

#include "engine/base/KDBException.h"
#include "engine/base/KDBLittleEndian.h"

namespace {

constexpr int KDBKeyIterations = 600000;
constexpr size_t KDBMasterKeySize = 32;
constexpr size_t KDBXTSKeySize = 64;
constexpr size_t KDBMACKeySize = 32;
// Name what each expanded key is for: every use of the master key gets a key of its own.
constexpr std::string_view KDBXTSKeyInfo = "KDB page cipher AES-256-XTS";
constexpr std::string_view KDBMACKeyInfo = "KDB page check HMAC-SHA256";

// The reason OpenSSL gives for its last failure (never key material).
std::string OpenSSLReason() {
  const unsigned long error = ERR_get_error();
  ERR_clear_error();
  if (error == 0) return "unknown reason";
  char text[256];
  ERR_error_string_n(error, text, sizeof text);
  return text;
}

// Key bytes wiped when they go out of scope.
template <size_t Size>
struct TKDBSecret {
  std::array<uint8_t, Size> Bytes{};
  TKDBSecret() = default;
  TKDBSecret(const TKDBSecret&) = delete;
  TKDBSecret& operator=(const TKDBSecret&) = delete;
  ~TKDBSecret() { OPENSSL_cleanse(Bytes.data(), Bytes.size()); }
};

struct TKDBKdfContextFree {
  void operator()(EVP_PKEY_CTX* context) const { EVP_PKEY_CTX_free(context); }
};

void DeriveMasterKey(std::string_view password, const TKDBCipherSalt& salt, TKDBSecret<KDBMasterKeySize>& master) {
  if (PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()), salt.data(), static_cast<int>(salt.size()),
                        KDBKeyIterations, EVP_sha256(), static_cast<int>(master.Bytes.size()),
                        master.Bytes.data()) != 1)
    throw EKDBException(KDBErrDeriveDatabaseKey, {OpenSSLReason()});
}

template <size_t Size>
void ExpandKey(const TKDBSecret<KDBMasterKeySize>& master, std::string_view info, TKDBSecret<Size>& key) {
  const std::unique_ptr<EVP_PKEY_CTX, TKDBKdfContextFree> context(EVP_PKEY_CTX_new_id(EVP_PKEY_HKDF, nullptr));
  size_t size = key.Bytes.size();
  if (!context || EVP_PKEY_derive_init(context.get()) != 1 ||
      EVP_PKEY_CTX_set_hkdf_mode(context.get(), EVP_PKEY_HKDEF_MODE_EXPAND_ONLY) != 1 ||
      EVP_PKEY_CTX_set_hkdf_md(context.get(), EVP_sha256()) != 1 ||
      EVP_PKEY_CTX_set1_hkdf_key(context.get(), master.Bytes.data(), static_cast<int>(master.Bytes.size())) != 1 ||
      EVP_PKEY_CTX_add1_hkdf_info(context.get(), reinterpret_cast<const unsigned char*>(info.data()),
                                  static_cast<int>(info.size())) != 1 ||
      EVP_PKEY_derive(context.get(), key.Bytes.data(), &size) != 1 || size != key.Bytes.size())
    throw EKDBException(KDBErrDeriveDatabaseKey, {OpenSSLReason()});
}

#if defined(__SANITIZE_ADDRESS__)
#define KDB_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KDB_ADDRESS_SANITIZER 1
#endif
#endif

#ifdef KDB_ADDRESS_SANITIZER
// Under AddressSanitizer every allocation goes through its quarantine, and the key derivation
// allocates in each of its rounds: deriving a key takes ten times as long. OpenSSL is not
// instrumented anyway, so in such a build its heap comes from the C library directly. This only
// takes when it runs before OpenSSL's first allocation; otherwise nothing changes but the speed.
extern "C" void* __libc_malloc(size_t size);
extern "C" void* __libc_realloc(void* pointer, size_t size);
extern "C" void __libc_free(void* pointer);

void* OpenSSLMalloc(size_t size, const char*, int) { return __libc_malloc(size); }
void* OpenSSLRealloc(void* pointer, size_t size, const char*, int) { return __libc_realloc(pointer, size); }
void OpenSSLFree(void* pointer, const char*, int) { __libc_free(pointer); }

[[maybe_unused]] const bool KDBOpenSSLHeapOfItsOwn =
    CRYPTO_set_mem_functions(OpenSSLMalloc, OpenSSLRealloc, OpenSSLFree);
#endif

}  // namespace

bool KDBCryptoAlgorithmAvailable(uint8_t algorithm) { return algorithm == cryAES256XTS; }

void KDBRandomBytes(void* buffer, size_t count) {
  if (RAND_bytes(static_cast<unsigned char*>(buffer), static_cast<int>(count)) != 1)
    throw EKDBException(KDBErrRandomBytes, {OpenSSLReason()});
}

void KDBWipePassword(std::string& password) {
  OPENSSL_cleanse(password.data(), password.size());
  password.clear();
}

// One context per direction and one for the checks, each keyed once; a page only sets its
// tweak or starts its check afresh.
struct TKDBPageCipher::TContexts {
  EVP_CIPHER_CTX* Encipher = EVP_CIPHER_CTX_new();
  EVP_CIPHER_CTX* Decipher = EVP_CIPHER_CTX_new();
  EVP_MAC* HMACAlgorithm = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
  EVP_MAC_CTX* Check = HMACAlgorithm ? EVP_MAC_CTX_new(HMACAlgorithm) : nullptr;
  ~TContexts() {
    // Freeing wipes the key schedules the contexts hold.
    EVP_CIPHER_CTX_free(Encipher);
    EVP_CIPHER_CTX_free(Decipher);
    EVP_MAC_CTX_free(Check);
    EVP_MAC_free(HMACAlgorithm);
  }

  bool KeyCheck(const TKDBSecret<KDBMACKeySize>& key) {
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                                 OSSL_PARAM_construct_end()};
    return Check && EVP_MAC_init(Check, key.Bytes.data(), key.Bytes.size(), params) == 1;
  }
};

TKDBPageCipher::TKDBPageCipher(TKDBCryptoAlgorithm algorithm, std::string_view password, const TKDBCipherSalt& salt)
    : FAlgorithm(algorithm), FContexts(std::make_unique<TContexts>()) {
  TKDBSecret<KDBXTSKeySize> key;
  TKDBSecret<KDBMACKeySize> checkKey;
  {
    TKDBSecret<KDBMasterKeySize> master;
    DeriveMasterKey(password, salt, master);
    ExpandKey(master, KDBXTSKeyInfo, key);
    ExpandKey(master, KDBMACKeyInfo, checkKey);
  }
  if (!FContexts->Encipher || !FContexts->Decipher ||
      EVP_CipherInit_ex(FContexts->Encipher, EVP_aes_256_xts(), nullptr, key.Bytes.data(), nullptr, 1) != 1 ||
      EVP_CipherInit_ex(FContexts->Decipher, EVP_aes_256_xts(), nullptr, key.Bytes.data(), nullptr, 0) != 1 ||
      !FContexts->KeyCheck(checkKey))
    throw EKDBException(KDBErrPageCipher, {OpenSSLReason()});
}

TKDBPageCipher::~TKDBPageCipher() = default;

TKDBCipherTweak TKDBPageCipher::PageTweak(int32_t pageNo) {
  TKDBCipherTweak tweak{};
  KDBPutLE(tweak.data(), static_cast<int64_t>(pageNo));
  return tweak;
}

TKDBCipherTweak TKDBPageCipher::ControlBlockTweak() {
  TKDBCipherTweak tweak;
  tweak.fill(0xFF);
  return tweak;
}

void TKDBPageCipher::Encipher(const uint8_t* source, uint8_t* target, size_t count, const TKDBCipherTweak& tweak) {
  Transform(true, source, target, count, tweak);
}

void TKDBPageCipher::Decipher(const uint8_t* source, uint8_t* target, size_t count, const TKDBCipherTweak& tweak) {
  Transform(false, source, target, count, tweak);
}

void TKDBPageCipher::Transform(bool encipher, const uint8_t* source, uint8_t* target, size_t count,
                               const TKDBCipherTweak& tweak) {
  EVP_CIPHER_CTX* context = encipher ? FContexts->Encipher : FContexts->Decipher;
  // XTS takes one data unit per tweak: the whole area in a single update.
  int written = 0;
  if (EVP_CipherInit_ex(context, nullptr, nullptr, nullptr, tweak.data(), encipher ? 1 : 0) != 1 ||
      EVP_CipherUpdate(context, target, &written, source, static_cast<int>(count)) != 1 ||
      written != static_cast<int>(count))
    throw EKDBException(KDBErrPageCipher, {OpenSSLReason()});
}

TKDBPageMACValue TKDBPageCipher::PageMAC(int32_t pageNo, std::span<const uint8_t> header,
                                         std::span<const uint8_t> data) {
  std::array<uint8_t, 8> number;
  KDBPutLE(number.data(), static_cast<int64_t>(pageNo));
  TKDBPageMACValue mac;
  size_t written = 0;
  // Started again with the key it was given once.
  EVP_MAC_CTX* context = FContexts->Check;
  if (EVP_MAC_init(context, nullptr, 0, nullptr) != 1 || EVP_MAC_update(context, number.data(), number.size()) != 1 ||
      EVP_MAC_update(context, header.data(), header.size()) != 1 ||
      EVP_MAC_update(context, data.data(), data.size()) != 1 ||
      EVP_MAC_final(context, mac.data(), &written, mac.size()) != 1 || written != mac.size())
    throw EKDBException(KDBErrPageCipher, {OpenSSLReason()});
  return mac;
}
