#include "engine/streams/KDBChecksum.h"

#include <gtest/gtest.h>

#include <string_view>

TEST(KDBPageCheckCRC, KnownValues) {
  EXPECT_EQ(KDBPageCheckCRC("abc", 3), 0xCA6598D0u);
  EXPECT_EQ(KDBPageCheckCRC("", 0), 0u);
  EXPECT_EQ(KDBPageCheckCRC("", 0, 0x12345678u), 0x12345678u);
}

TEST(KDBPageCheckCRC, ContinuesOverPieces) {
  constexpr std::string_view text = "The quick brown fox jumps over the lazy dog";
  const uint32_t whole = KDBPageCheckCRC(text.data(), text.size());
  const uint32_t head = KDBPageCheckCRC(text.data(), 10);
  EXPECT_EQ(KDBPageCheckCRC(text.data() + 10, text.size() - 10, head), whole);
  EXPECT_NE(KDBPageCheckCRC("abd", 3), KDBPageCheckCRC("abc", 3));
}
