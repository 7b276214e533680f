#pragma once
// The cipher of an enciphered database file and its key.
//
// Ciphers by ordinal (the cipher header's CryptoAlgorithm, a page header's Cipherype):
//   0     none: a plain file; in a page header, a page stored plain (the pages of direct-access
//         files, the free-space maps)
//   1     AES-256 in XTS mode; a page's data area is enciphered in place, with no extra bytes,
//         the page number (little-endian int64, then eight zero bytes) as the tweak
//   2..7  reserved for ciphers this build does not have: files that use them are refused
//
// Key: PBKDF2-HMAC-SHA256, 600 000 iterations over the password and the file's 16-byte random
// salt, gives a 32-byte master key; HKDF-SHA256 (expand only) turns it into the 64-byte XTS key
// and, with another info string, into the 32-byte key of the pages' keyed checks (HMAC-SHA256,
// KDBPageSeal.h). The password and every key stay in memory only, and are wiped when the cipher
// goes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

enum TKDBCryptoAlgorithm : uint8_t {
  cryNone = 0,
  cryAES256XTS = 1,
};
// The highest ordinal a file may name.
inline constexpr uint8_t KDBLastCryptoAlgorithm = 7;
// The cipher new files get when their password names none.
inline constexpr TKDBCryptoAlgorithm KDBDefaultCryptoAlgorithm = cryAES256XTS;

// Whether this build can encipher with the cipher of that ordinal (0, none, is no cipher).
bool KDBCryptoAlgorithmAvailable(uint8_t algorithm);

inline constexpr size_t KDBCipherSaltSize = 16;
using TKDBCipherSalt = std::array<uint8_t, KDBCipherSaltSize>;
inline constexpr size_t KDBCipherTweakSize = 16;
using TKDBCipherTweak = std::array<uint8_t, KDBCipherTweakSize>;
inline constexpr size_t KDBPageMACValueSize = 32;
using TKDBPageMACValue = std::array<uint8_t, KDBPageMACValueSize>;

// Fills the buffer with bytes from the system's cryptographic random generator; 30802 when it
// has none to give.
void KDBRandomBytes(void* buffer, size_t count);

// Overwrites the bytes of a password and empties it, so that no copy lingers in freed memory.
void KDBWipePassword(std::string& password);

class TKDBPageCipher {
 public:
  // Derives the key of an available cipher from the password and the salt (slow on purpose:
  // a fraction of a second). 30801 when the derivation fails.
  TKDBPageCipher(TKDBCryptoAlgorithm algorithm, std::string_view password, const TKDBCipherSalt& salt);
  TKDBPageCipher(const TKDBPageCipher&) = delete;
  TKDBPageCipher& operator=(const TKDBPageCipher&) = delete;
  ~TKDBPageCipher();

  TKDBCryptoAlgorithm Algorithm() const { return FAlgorithm; }

  // The tweak of a page's data area, and the tweak of the password check block, which no page
  // number gives.
  static TKDBCipherTweak PageTweak(int32_t pageNo);
  static TKDBCipherTweak ControlBlockTweak();

  // Enciphers or deciphers count bytes (at least 16) from source into target (which may be the
  // same bytes). 30803 when the cipher fails.
  void Encipher(const uint8_t* source, uint8_t* target, size_t count, const TKDBCipherTweak& tweak);
  void Decipher(const uint8_t* source, uint8_t* target, size_t count, const TKDBCipherTweak& tweak);

  // HMAC-SHA256 under the check key over the page number (int64 little-endian), then header,
  // then data. 30803 when it fails.
  TKDBPageMACValue PageMAC(int32_t pageNo, std::span<const uint8_t> header, std::span<const uint8_t> data);

  // Whether the file's pages carry keyed checks rather than the CRC of their plain data (the
  // file's password check block says which).
  bool KeyedPageChecks() const { return FKeyedPageChecks; }
  void SetKeyedPageChecks(bool keyed) { FKeyedPageChecks = keyed; }

 private:
  struct TContexts;
  void Transform(bool encipher, const uint8_t* source, uint8_t* target, size_t count, const TKDBCipherTweak& tweak);

  TKDBCryptoAlgorithm FAlgorithm;
  std::unique_ptr<TContexts> FContexts;
  bool FKeyedPageChecks = false;
};
