/*
 * Tests conversion between UTF-8 and UTF-16 in both directions and how broken input becomes
 * U+FFFD. It also tests conversion from a windows-1250 code page, and counting characters and byte
 * positions in UTF-8. Sequences that are cut short, overlong, or encode a surrogate must count as
 * one character per byte.
 */
#include "platform/locale/TextCodec.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCodec, Utf8AndUtf16RoundTrip) {
  const std::pair<const char*, const char16_t*> cases[] = {
      {"", u""},
      {"abc", u"abc"},
      {"žluťoučký kůň", u"žluťoučký kůň"},
      {"\xF0\x9F\x98\x80 \xF0\x90\x90\xA8", u"\U0001F600 \U00010428"},  // outside the BMP: surrogate pairs
  };
  for (const auto& [utf8, utf16] : cases) {
    EXPECT_EQ(AnsiToWide(utf8), utf16) << utf8;
    EXPECT_EQ(WideToAnsi(utf16), utf8) << utf8;
    EXPECT_TRUE(WideFitsAnsi(utf16)) << utf8;
  }
  // An embedded zero byte must survive both conversions, because lengths are passed explicitly and
  // not found by a terminator.
  const std::string withZero("a\0b", 3);
  EXPECT_EQ(WideToAnsi(AnsiToWide(withZero)), withZero);
}

TEST(TextCodec, BrokenTextBecomesReplacementCharacters) {
  // The literal is split so that the b is not read as another hex digit of the escape before it.
  EXPECT_EQ(AnsiToWide("a\xFF"
                       "b"),
            u"a\uFFFDb");
  EXPECT_EQ(AnsiToWide("\xC5"), u"\uFFFD");  // a sequence cut short
  // A high surrogate followed by an ordinary unit, and a low surrogate standing alone, are both
  // unpaired.
  const std::u16string loneHigh = {u'a', char16_t(0xD83D), u'b'};
  const std::u16string loneLow = {char16_t(0xDE00)};
  EXPECT_EQ(WideToAnsi(loneHigh),
            "a\uFFFD"
            "b");
  EXPECT_EQ(WideToAnsi(loneLow), "\uFFFD");
  EXPECT_FALSE(WideFitsAnsi(loneHigh));
  EXPECT_FALSE(WideFitsAnsi(loneLow));
}

TEST(TextCodec, WindowsCodePageToUtf8) {
  EXPECT_EQ(CodePageToAnsi("P\xF8\xEDli\x9A \x9Elu\x9Dou\xE8k\xFD k\xF9\xF2 \xFAp\xECl \xEF\xE1"
                           "belsk\xE9 \xF3"
                           "dy",
                           "windows-1250"),
            "Příliš žluťoučký kůň úpěl ďábelské ódy");
  // Empty input gives empty output without looking at the code page.
  EXPECT_EQ(CodePageToAnsi("", "windows-1250"), "");
  // ICU fails on an unknown code page name, and that failure comes out as std::runtime_error.
  EXPECT_THROW(CodePageToAnsi("a", "no-such-code-page"), std::runtime_error);
}

TEST(TextCodec, CharacterCountsAndPositionsInUtf8) {
  const struct {
    const char* Text;
    size_t Length;
  } lengths[] = {
      {"", 0},
      {"kůň", 3},
      {"\xF0\x9F\x98\x80", 1},
      {"a\xC5", 2},  // a cut sequence counts a character per byte
      {"\xE2\x82", 2},
      {"\xC0\x80", 2},      // an overlong form is broken too
      {"\xED\xA0\x80", 3},  // an encoded surrogate as well
  };
  for (const auto& c : lengths) EXPECT_EQ(Utf8Length(c.Text), c.Length) << c.Text;

  const std::string horse = "kůň!";  // 1 + 2 + 2 + 1 bytes
  EXPECT_EQ(Utf8PrefixBytes(horse, 0), 0u);
  // Two characters, k and ů, take 1 + 2 = 3 bytes.
  EXPECT_EQ(Utf8PrefixBytes(horse, 2), 3u);
  EXPECT_EQ(Utf8PrefixBytes(horse, 3), 5u);
  EXPECT_EQ(Utf8PrefixBytes(horse, 10), horse.size());
  // The broken byte counts as one character, so the first two characters end after it, at byte 2.
  EXPECT_EQ(Utf8PrefixBytes("a\xC5"
                            "b",
                            2),
            2u);

  EXPECT_EQ(Utf8FitBytes(horse, 0), 0u);
  EXPECT_EQ(Utf8FitBytes(horse, 2), 1u);  // never inside "ů"
  EXPECT_EQ(Utf8FitBytes(horse, 3), 3u);
  EXPECT_EQ(Utf8FitBytes(horse, 4), 3u);
  EXPECT_EQ(Utf8FitBytes(horse, 100), horse.size());
  // The four-byte sequence does not fit into three bytes, so none of it is taken.
  EXPECT_EQ(Utf8FitBytes("\xF0\x9F\x98\x80", 3), 0u);
  EXPECT_EQ(Utf8FitBytes("ab\xC5", 3), 3u);  // a broken byte is a character of its own
}

}  // namespace
