#pragma once
// How a page of an enciphered file is stored: its data area enciphered (KDBPageCipher.h), its
// header plain, and a check in the header that the page is the one the engine wrote at this
// place of this file. Which check a file's pages carry, the file's password check block says
// (KDBFileCipher.h); a page with the other kind is refused, so that nobody can turn a page of a
// file with keyed checks back to the CRC.
//
// Keyed check (MACType 1; every file enciphered since keyed checks exist):
//   HMAC-SHA256 under the file's check key over
//     the page number      int64 little-endian
//     the page header      its 40 bytes with the check bytes (CRC32 and Reserved) zeroed
//     the data area        as enciphered
//   whose first 12 bytes are stored: 4 in the CRC32 field, then 8 in Reserved.
//   Without the password nobody can make a check that holds, and the stored bytes tell nothing
//   of the plain data. A change of any bit of the page, a page moved to another page number and
//   a page of another file (or of this file under an earlier password) fail. An older version
//   of the same page put back at the same place passes: the check knows no version.
//
// CRC (MACType 0; files enciphered before, until their password is changed):
//   CRC32 holds the page check CRC of the plain data area, Reserved is zero. It finds damage, but
//   it is a function of the plain data in the clear, and anybody can make one.

#include <cstddef>
#include <cstdint>

#include "engine/disk/KDBPageCipher.h"

enum TKDBPageCheckType : uint8_t {
  pctCRC = 0,
  pctHMACSHA256 = 1,
};

enum TKDBPageCheckResult : uint8_t {
  pcrSound,
  pcrBadCRC,  // a CRC page whose plain data does not match its CRC
  pcrBadMAC,  // a page whose keyed check fails, or that carries the wrong kind of check
};

// Gives a page image with a plain data area its cipher byte and check, the check the cipher's
// file asks for, and enciphers its data area, all in place.
void KDBSealPage(TKDBPageCipher& cipher, int32_t pageNo, uint8_t* page, size_t pageSize);
// Checks a sealed page image and deciphers its data area in place (also when the check fails).
TKDBPageCheckResult KDBUnsealPage(TKDBPageCipher& cipher, int32_t pageNo, uint8_t* page, size_t pageSize);
// Gives a sealed page image, as it is stored, another State stamp with a keyed check that holds
// for it. False, with nothing changed, when the page does not carry a keyed check that holds
// now: a page is never vouched for by this.
bool KDBRestampSealedPage(TKDBPageCipher& cipher, int32_t pageNo, uint8_t* page, size_t pageSize, int32_t state);
