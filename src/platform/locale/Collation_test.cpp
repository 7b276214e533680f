/*
 * Checks the ICU-based comparisons against the Czech alphabet and a table of strengths. It also
 * checks locale switching across threads, use from several threads at once, and case mapping of
 * accented, supplementary and broken text. Most cases go through both the UTF-8 and the UTF-16
 * entry points, whose results must agree.
 */
#include "platform/locale/Collation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>
#include <vector>

#include "platform/locale/FormatSettings.h"
#include "platform/locale/TextCodec.h"

namespace {

// The suite runs with LC_ALL=C: the collation is the Czech one.

const std::vector<std::string> CzechOrder = {"a", "á",  "b", "c", "č", "d", "ď", "e", "é", "ě",
                                             "h", "ch", "i", "r", "ř", "s", "š", "z", "ž"};

TEST(Collation, CzechLettersSortInTheirAlphabet) {
  // Starts from the reverse order so the sort must move every element. stable_sort keeps equal
  // elements in place, so a wrong tie would show.
  std::vector<std::string> shuffled(CzechOrder.rbegin(), CzechOrder.rend());
  std::stable_sort(shuffled.begin(), shuffled.end(),
                   [](const std::string& a, const std::string& b) { return AnsiCompareStr(a, b) < 0; });
  EXPECT_EQ(shuffled, CzechOrder);
  std::vector<std::u16string> wide;
  for (auto it = CzechOrder.rbegin(); it != CzechOrder.rend(); ++it) wide.push_back(AnsiToWide(*it));
  std::stable_sort(wide.begin(), wide.end(),
                   [](const std::u16string& a, const std::u16string& b) { return WideCompareStr(a, b) < 0; });
  for (size_t i = 0; i < wide.size(); ++i) EXPECT_EQ(WideToAnsi(wide[i]), CzechOrder[i]);
  // In Czech "ch" is one letter that comes after "h", so "chata" follows "hrad" even though its
  // first byte is smaller.
  EXPECT_EQ(AnsiCompareStr("chata", "hrad"), 1);
  EXPECT_EQ(AnsiCompareStr("čaj", "dub"), -1);
}

TEST(Collation, IgnoringCaseKeepsAccentsBaseLettersIgnoreBoth) {
  const struct {
    const char* A;
    const char* B;
    int Exact, IgnoringCase, BaseLetters;
  } cases[] = {
      {"ŽLUŤOUČKÝ", "žluťoučký", 1, 0, 0},
      {"abc", "ABC", -1, 0, 0},
      {"a", "á", -1, -1, 0},
      {"E", "é", -1, -1, 0},
      {"É", "é", 1, 0, 0},
      {"abc", "abc", 0, 0, 0},
      {"", "a", -1, -1, -1},
      {"co-op", "coop", -1, -1, -1},  // string sort: the hyphen counts
      {"it's", "its", -1, -1, -1},
      {"Pxx2", "pxxZ", -1, -1, -1},  // the first difference in letters decides over case
      {"c", "č", -1, -1, -1},        // a letter of its own in Czech, not an accent
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.A) + " / " + c.B);
    EXPECT_EQ(AnsiCompareStr(c.A, c.B), c.Exact);
    EXPECT_EQ(AnsiCompareText(c.A, c.B), c.IgnoringCase);
    // Swapping the arguments must negate the result: for "abc" and "ABC" ignoring case both orders
    // give 0, and for "a" and "á" the swap gives 1.
    EXPECT_EQ(AnsiCompareLocale(c.B, c.A, true), -c.IgnoringCase);
    EXPECT_EQ(AnsiCompareBaseLetters(c.A, c.B), c.BaseLetters);
    EXPECT_EQ(WideCompareStr(AnsiToWide(c.A), AnsiToWide(c.B)), c.Exact);
    EXPECT_EQ(WideCompareText(AnsiToWide(c.A), AnsiToWide(c.B)), c.IgnoringCase);
  }
}

TEST(Collation, SwitchingTheSettingsSwitchesTheCollationOnEveryThread) {
  // The Czech settings are saved so the end of this test can restore them for later tests.
  const TFormatSettings czech = FormatSettings();
  int czechResult = 0, englishResult = 0, englishOnNewThread = 0;
  czechResult = AnsiCompareStr("ch", "h");
  SetFormatSettings(FormatSettingsForLocale("en_US"));
  englishResult = AnsiCompareStr("ch", "h");
  // The new thread has no clones yet, so it builds them from the English master set.
  std::thread([&] { englishOnNewThread = AnsiCompareStr("ch", "h"); }).join();
  SetFormatSettings(czech);
  EXPECT_EQ(czechResult, 1);  // "ch" is a letter of its own after "h"
  EXPECT_EQ(englishResult, -1);
  EXPECT_EQ(englishOnNewThread, -1);
  // This thread last cloned the English set. The restore raised the generation, so it clones the
  // Czech set again.
  EXPECT_EQ(AnsiCompareStr("ch", "h"), 1);
}

TEST(Collation, ThreadsCompareAtTheSameTime) {
  std::vector<int> mistakes(4, 0);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < mistakes.size(); ++t) {
    threads.emplace_back([&, t] {
      for (int round = 0; round < 2000; ++round) {
        // With 19 letters the index runs from 0 to 17, so i + 1 stays in range. Each thread starts
        // at a different offset t.
        const size_t i = (round * 7 + t) % (CzechOrder.size() - 1);
        // Each thread counts into its own element, so the counters need no locking.
        if (AnsiCompareStr(CzechOrder[i], CzechOrder[i + 1]) != -1) ++mistakes[t];
        if (AnsiCompareText("ŘEŘICHA", "řeřicha") != 0) ++mistakes[t];
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(mistakes, std::vector<int>(4, 0));
}

TEST(Collation, CaseMappingKeepsTheLengthInCharacters) {
  const std::pair<const char*, const char*> pairs[] = {
      {"žluťoučký kůň úpěl ďábelské ódy", "ŽLUŤOUČKÝ KŮŇ ÚPĚL ĎÁBELSKÉ ÓDY"},
      {"abc123-_", "ABC123-_"},
      {"\xF0\x90\x90\xA8", "\xF0\x90\x90\x80"},  // outside the BMP
  };
  for (const auto& [lower, upper] : pairs) {
    EXPECT_EQ(AnsiUpperCase(lower), upper);
    EXPECT_EQ(AnsiLowerCase(upper), lower);
    EXPECT_EQ(WideUpperCase(AnsiToWide(lower)), AnsiToWide(upper));
    EXPECT_EQ(WideLowerCase(AnsiToWide(upper)), AnsiToWide(lower));
  }
  EXPECT_EQ(AnsiUpperCase("straße"), "STRAßE");  // "ß" has no single upper-case letter
  EXPECT_EQ(WideUpperCase(u"straße"), u"STRAßE");
  // The literal is split because in "\xFFb" the b would be read as one more hex digit of the
  // escape.
  EXPECT_EQ(AnsiUpperCase("a\xFF"
                          "b\xC5"),
            "A\xFF"
            "B\xC5");  // broken bytes stay
  // 0xD800 is a high surrogate with no trail unit after it. The mapping must keep it in place
  // while it changes the case of the letters around it.
  const std::u16string lone = {u'a', char16_t(0xD800), u'b'};
  EXPECT_EQ(WideUpperCase(lone), (std::u16string{u'A', char16_t(0xD800), u'B'}));
}

}  // namespace
