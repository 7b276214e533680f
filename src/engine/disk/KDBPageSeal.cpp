/*
 * Seals and unseals page images of enciphered files in place. The data area is enciphered under a
 * tweak made from the page number, and the header stays plain but carries either a CRC of the
 * plain data or 12 bytes of a keyed MAC. The MAC covers the enciphered data and the header with
 * its check bytes zeroed. Sealing therefore enciphers before it computes the MAC, and unsealing
 * checks the MAC before it deciphers. Restamping changes only the State and recomputes the MAC,
 * and it does so only for a page whose MAC already holds.
 */
#include "engine/disk/KDBPageSeal.h"

#include <openssl/crypto.h>

#include <algorithm>
#include <array>

#include "engine/base/KDBLittleEndian.h"
#include "engine/disk/KDBPageHeader.h"
#include "engine/streams/KDBChecksum.h"

namespace {

constexpr size_t KDBStoredMACSize = 12;
// The first bytes of the stored check go to the CRC32 field, the rest to Reserved.
constexpr size_t KDBMACBytesInCRC = 4;
// 12 stored bytes minus the 4 in CRC32 leaves 8 for Reserved.
constexpr size_t KDBMACBytesInReserved = KDBStoredMACSize - KDBMACBytesInCRC;
using TKDBStoredMAC = std::array<uint8_t, KDBStoredMACSize>;

// The check bytes are zeroed in a copy so that the MAC never covers itself. Sealing, checking and
// restamping zero the same bytes, so they agree. Every other header byte (cipher and check type,
// State) is covered, so changing any of them needs a new MAC.
TKDBStoredMAC ComputeMAC(TKDBPageCipher& cipher, int32_t pageNo, const uint8_t* page, size_t pageSize) {
  std::array<uint8_t, KDBDiskPageHeaderSize> header;
  std::copy_n(page, header.size(), header.begin());
  std::fill_n(header.begin() + KDBPageCRCOffset, KDBMACBytesInCRC, uint8_t{0});
  std::fill_n(header.begin() + KDBPageReservedOffset, KDBMACBytesInReserved, uint8_t{0});
  const TKDBPageMACValue full =
      cipher.PageMAC(pageNo, header, {page + KDBDiskPageHeaderSize, pageSize - KDBDiskPageHeaderSize});
  TKDBStoredMAC mac;
  std::copy_n(full.begin(), mac.size(), mac.begin());
  return mac;
}

TKDBStoredMAC StoredMAC(const uint8_t* page) {
  TKDBStoredMAC mac;
  std::copy_n(page + KDBPageCRCOffset, KDBMACBytesInCRC, mac.begin());
  std::copy_n(page + KDBPageReservedOffset, KDBMACBytesInReserved, mac.begin() + KDBMACBytesInCRC);
  return mac;
}

void StoreMAC(uint8_t* page, const TKDBStoredMAC& mac) {
  std::copy_n(mac.begin(), KDBMACBytesInCRC, page + KDBPageCRCOffset);
  std::copy_n(mac.begin() + KDBMACBytesInCRC, KDBMACBytesInReserved, page + KDBPageReservedOffset);
}

bool MACHolds(TKDBPageCipher& cipher, int32_t pageNo, const uint8_t* page, size_t pageSize) {
  // A page marked as carrying a CRC fails at once, before any MAC is computed.
  if (page[KDBPageMACTypeOffset] != pctHMACSHA256) return false;
  const TKDBStoredMAC expected = ComputeMAC(cipher, pageNo, page, pageSize);
  const TKDBStoredMAC stored = StoredMAC(page);
  // CRYPTO_memcmp takes the same time wherever the bytes differ.
  return CRYPTO_memcmp(expected.data(), stored.data(), expected.size()) == 0;
}

void DecipherData(TKDBPageCipher& cipher, int32_t pageNo, uint8_t* page, size_t pageSize) {
  uint8_t* data = page + KDBDiskPageHeaderSize;
  cipher.Decipher(data, data, pageSize - KDBDiskPageHeaderSize, TKDBPageCipher::PageTweak(pageNo));
}

}  // namespace

void KDBSealPage(TKDBPageCipher& cipher, int32_t pageNo, uint8_t* page, size_t pageSize) {
  uint8_t* data = page + KDBDiskPageHeaderSize;
  const size_t dataSize = pageSize - KDBDiskPageHeaderSize;
  const bool keyed = cipher.KeyedPageChecks();
  TKDBDiskPageHeader header = KDBDecodePageHeader(page);
  header.Cipherype = cipher.Algorithm();
  header.MACType = keyed ? pctHMACSHA256 : pctCRC;
  // The CRC is taken over the plain data before enciphering. In the keyed case the field is left
  // zero here, and StoreMAC fills it after enciphering.
  header.CRC32 = keyed ? 0 : KDBPageCheckCRC(data, dataSize);
  KDBEncodePageHeader(header, page);
  cipher.Encipher(data, data, dataSize, TKDBPageCipher::PageTweak(pageNo));
  // This comes after Encipher because the MAC covers the data as enciphered.
  if (keyed) StoreMAC(page, ComputeMAC(cipher, pageNo, page, pageSize));
}

TKDBPageCheckResult KDBUnsealPage(TKDBPageCipher& cipher, int32_t pageNo, uint8_t* page, size_t pageSize) {
  if (cipher.KeyedPageChecks()) {
    // The MAC is checked on the bytes as stored, so it must run before deciphering changes them.
    const bool holds = MACHolds(cipher, pageNo, page, pageSize);
    DecipherData(cipher, pageNo, page, pageSize);
    return holds ? pcrSound : pcrBadMAC;
  }
  // In the CRC case the data is deciphered first, because the CRC was taken over the plain data.
  DecipherData(cipher, pageNo, page, pageSize);
  // A keyed check in a file of CRC pages: the page comes from another file.
  if (page[KDBPageMACTypeOffset] != pctCRC) return pcrBadMAC;
  const uint32_t crc = KDBPageCheckCRC(page + KDBDiskPageHeaderSize, pageSize - KDBDiskPageHeaderSize);
  return crc == KDBDecodePageHeader(page).CRC32 ? pcrSound : pcrBadCRC;
}

bool KDBRestampSealedPage(TKDBPageCipher& cipher, int32_t pageNo, uint8_t* page, size_t pageSize, int32_t state) {
  if (!cipher.KeyedPageChecks() || !MACHolds(cipher, pageNo, page, pageSize)) return false;
  // Only the State bytes of the header change; the data area stays enciphered and untouched, and
  // the MAC is recomputed over the new header.
  KDBPutLE(page + KDBPageStateOffset, state);
  StoreMAC(page, ComputeMAC(cipher, pageNo, page, pageSize));
  return true;
}
