#pragma once
// The cipher header of an enciphered database file: which cipher, the salt of its key and the
// password check block, and the page cipher a password unlocks.
//
// In the stored cipher header (KDBDiskHeaders.h) an enciphered file keeps:
//   CryptoAlgorithm   the cipher's ordinal
//   ControlBlock      256 random bytes of 0..254, enciphered with the control-block tweak;
//                     in a file whose pages carry keyed checks its first byte is 255 instead
//   ControlBlockCRC   page check CRC of those bytes before enciphering
//   Reserverd         the 16-byte salt of the key
// A plain file keeps all of it zero. A password opens the file when the block it deciphers
// has the stored CRC.
//
// Which check the pages carry (KDBPageSeal.h) is kept in the enciphered block, where nobody
// without the password can change it: a changed block no longer deciphers to its CRC, and the
// password is refused. Files enciphered before keyed checks existed have no 255 in their block;
// their pages keep the CRC until the password is changed, which gives every page a keyed check
// under the new key. Every file enciphered now has keyed checks.

#include <memory>
#include <string_view>

#include "engine/disk/KDBDiskHeaders.h"
#include "engine/disk/KDBPageCipher.h"

// The cipher header of a plain file: zero but its size.
TKDBCryptoHeader KDBPlainCryptoHeader();

// A cipher of an available algorithm keyed by the password with a fresh salt, for pages with
// keyed checks; header becomes the cipher header that lets the password open the file again.
std::unique_ptr<TKDBPageCipher> KDBNewFileCipher(TKDBCryptoAlgorithm algorithm, std::string_view password,
                                                 TKDBCryptoHeader& header);

// The cipher of a file whose header names an available algorithm, keyed by the password and
// knowing which check the file's pages carry; 30445 when the password is not the file's (an
// empty one never is).
std::unique_ptr<TKDBPageCipher> KDBUnlockFileCipher(const TKDBCryptoHeader& header, std::string_view password);
