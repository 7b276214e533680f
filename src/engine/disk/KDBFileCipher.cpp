/*
 * Makes and unlocks the page cipher of an enciphered file from its cipher header. KDBNewFileCipher
 * draws a fresh salt and stores it in Reserverd. It then fills a 256-byte check block with random
 * bytes below 255, sets its first byte to the keyed-checks marker, and stores the CRC of the plain
 * block before enciphering the block in place. KDBUnlockFileCipher rebuilds the cipher from the
 * password and the stored salt, deciphers a copy of the block, and accepts the password only when
 * the CRC matches; only then does it read the marker.
 */
#include "engine/disk/KDBFileCipher.h"

#include <algorithm>

#include "engine/base/KDBException.h"
#include "engine/streams/KDBChecksum.h"

namespace {

// The check block's bytes are random values 0..254; 255 as its first byte marks a file whose
// pages carry keyed checks.
constexpr uint8_t KDBControlBlockByteLimit = 255;
// FillControlBlock never produces 255, so this value appears in the block only where
// KDBNewFileCipher puts it.
constexpr uint8_t KDBKeyedChecksMarker = KDBControlBlockByteLimit;

// The salt read back here is the one KDBNewFileCipher stored in Reserverd.
TKDBCipherSalt SaltOf(const TKDBCryptoHeader& header) {
  TKDBCipherSalt salt;
  std::copy(header.Reserverd.begin(), header.Reserverd.end(), salt.begin());
  return salt;
}

void FillControlBlock(std::array<uint8_t, 256>& block) {
  KDBRandomBytes(block.data(), block.size());
  for (uint8_t& byte : block) {
    // Drawn again rather than folded, so that every value stays equally likely.
    while (byte == KDBControlBlockByteLimit) KDBRandomBytes(&byte, 1);
  }
}

}  // namespace

TKDBCryptoHeader KDBPlainCryptoHeader() {
  TKDBCryptoHeader header;
  header.CryptoHeaderSize = KDBCryptoHeaderSize;
  return header;
}

std::unique_ptr<TKDBPageCipher> KDBNewFileCipher(TKDBCryptoAlgorithm algorithm, std::string_view password,
                                                 TKDBCryptoHeader& header) {
  TKDBCipherSalt salt;
  KDBRandomBytes(salt.data(), salt.size());
  auto cipher = std::make_unique<TKDBPageCipher>(algorithm, password, salt);
  // The header is reset first, so no field of a previous header survives into the new one.
  header = KDBPlainCryptoHeader();
  header.CryptoAlgorithm = algorithm;
  std::copy(salt.begin(), salt.end(), header.Reserverd.begin());
  FillControlBlock(header.ControlBlock);
  // The marker is set before the CRC is computed, so the CRC covers it; an altered marker makes
  // the password check fail.
  header.ControlBlock[0] = KDBKeyedChecksMarker;
  cipher->SetKeyedPageChecks(true);
  // The CRC is taken over the plain block because KDBUnlockFileCipher compares it against the
  // deciphered bytes.
  header.ControlBlockCRC = KDBPageCheckCRC(header.ControlBlock.data(), header.ControlBlock.size());
  cipher->Encipher(header.ControlBlock.data(), header.ControlBlock.data(), header.ControlBlock.size(),
                   TKDBPageCipher::ControlBlockTweak());
  return cipher;
}

std::unique_ptr<TKDBPageCipher> KDBUnlockFileCipher(const TKDBCryptoHeader& header, std::string_view password) {
  // An empty password is refused before any key is derived.
  if (password.empty()) throw EKDBException(KDBErrIncorrectPassword);
  auto cipher = std::make_unique<TKDBPageCipher>(static_cast<TKDBCryptoAlgorithm>(header.CryptoAlgorithm), password,
                                                 SaltOf(header));
  std::array<uint8_t, 256> block;
  // The deciphering goes into a local copy, so the header stays enciphered.
  cipher->Decipher(header.ControlBlock.data(), block.data(), block.size(), TKDBPageCipher::ControlBlockTweak());
  if (KDBPageCheckCRC(block.data(), block.size()) != header.ControlBlockCRC)
    throw EKDBException(KDBErrIncorrectPassword);
  // The marker is read only after the CRC matched, so a wrongly deciphered block cannot switch the
  // page checks.
  cipher->SetKeyedPageChecks(block[0] == KDBKeyedChecksMarker);
  return cipher;
}
