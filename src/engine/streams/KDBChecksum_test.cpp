/*
 * Checks KDBPageCheckCRC in three ways. It compares against fixed results. It checks that passing
 * an earlier result as the third argument carries the checksum on over a split buffer. It also
 * checks a 4056-byte buffer against a byte-at-a-time table CRC with polynomial 0xEDB88320, whose
 * register starts at 0 and gets no final inversion.
 */
#include "engine/streams/KDBChecksum.h"

#include <gtest/gtest.h>

#include <string_view>
#include <vector>

TEST(KDBPageCheckCRC, KnownValues) {
  EXPECT_EQ(KDBPageCheckCRC("abc", 3), 0xCA6598D0u);
  // Empty input leaves the register untouched, so the result is the seed: 0 by default, 0x12345678
  // when given.
  EXPECT_EQ(KDBPageCheckCRC("", 0), 0u);
  EXPECT_EQ(KDBPageCheckCRC("", 0, 0x12345678u), 0x12345678u);
}

TEST(KDBPageCheckCRC, ContinuesOverPieces) {
  constexpr std::string_view text = "The quick brown fox jumps over the lazy dog";
  const uint32_t whole = KDBPageCheckCRC(text.data(), text.size());
  const uint32_t head = KDBPageCheckCRC(text.data(), 10);
  // The first 10 bytes' result, passed as the seed for the remaining bytes, must give the same
  // value as one call over all of them.
  EXPECT_EQ(KDBPageCheckCRC(text.data() + 10, text.size() - 10, head), whole);
  EXPECT_NE(KDBPageCheckCRC("abd", 3), KDBPageCheckCRC("abc", 3));
}

TEST(KDBPageCheckCRC, LongBuffersFollowTheByteByByteDefinition) {
  uint32_t table[256];
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t value = i;
    for (int bit = 0; bit < 8; ++bit) value = (value & 1) ? (value >> 1) ^ 0xEDB88320u : value >> 1;
    table[i] = value;
  }
  std::vector<uint8_t> page(4056);
  // The multiplier and the added high bits make most neighbouring bytes differ, so longer runs of
  // the buffer are not uniform.
  for (size_t i = 0; i < page.size(); ++i) page[i] = static_cast<uint8_t>(i * 131 + (i >> 8));
  uint32_t expected = 0;
  // Reference update per byte: shift the register right by 8 and XOR in the table entry picked by
  // the low byte of register XOR input.
  for (const uint8_t byte : page) expected = (expected >> 8) ^ table[(expected ^ byte) & 0xFF];
  EXPECT_EQ(KDBPageCheckCRC(page.data(), page.size()), expected);
}
