/*
 * Compares text in the order of the current locale, and maps letter case one character at a time,
 * both through ICU. One master set of collators at three strengths sits behind a mutex, with a
 * generation counter raised each time the set is replaced. Each thread keeps its own clones and
 * clones again when it sees a new generation, so comparisons run without locking. The master set
 * is built on the first comparison from the current format settings, unless SetCollationLocale has
 * set it first. Case mapping needs no locale state: it decodes UTF-8 or UTF-16 itself and maps one
 * code point at a time.
 */
#include "platform/locale/Collation.h"

#include <unicode/coll.h>
#include <unicode/uchar.h>
#include <unicode/utf16.h>
#include <unicode/utf8.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "platform/locale/FormatSettings.h"

// ---- Collators -------------------------------------------------------------------------------
//
// The master collators of the current locale are built once per locale switch; every thread
// compares with clones of its own (an ICU collator is not to be shared between threads), made
// again when the generation of the master collators changed.

struct TCollators {
  std::unique_ptr<icu::Collator> CaseSensitive;  // tertiary strength
  std::unique_ptr<icu::Collator> IgnoreCase;     // secondary strength: accents kept
  std::unique_ptr<icu::Collator> BaseLetters;    // primary strength: case and accents ignored
};

// MasterLock guards MasterCollators. MasterGeneration may be read without the lock, and it rises
// by one with each replacement.
static std::mutex MasterLock;
static TCollators MasterCollators;
static std::atomic<unsigned> MasterGeneration{0};

static void CheckCollation(UErrorCode status) {
  if (U_FAILURE(status)) throw std::runtime_error(std::string("Collation failed: ") + u_errorName(status));
}

// String sort: hyphens and apostrophes are compared like any other character.
static std::unique_ptr<icu::Collator> CreateCollator(const icu::Locale& locale,
                                                     icu::Collator::ECollationStrength strength) {
  UErrorCode status = U_ZERO_ERROR;
  // ICU reports a failed creation in status, and CheckCollation throws before the pointer is used.
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, status));
  CheckCollation(status);
  collator->setStrength(strength);
  // Non-ignorable handling makes spaces and punctuation weigh like other characters, so "co-op"
  // sorts before "coop" instead of tying with it.
  collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, status);
  CheckCollation(status);
  return collator;
}

// Returns the three strengths in the order of the TCollators fields: tertiary, secondary, primary.
static TCollators CreateCollators(const std::string& localeName) {
  const icu::Locale locale(localeName.c_str());
  return {CreateCollator(locale, icu::Collator::TERTIARY), CreateCollator(locale, icu::Collator::SECONDARY),
          CreateCollator(locale, icu::Collator::PRIMARY)};
}

static std::unique_ptr<icu::Collator> Clone(const icu::Collator& collator) {
  std::unique_ptr<icu::Collator> clone(collator.clone());
  // clone gives null when allocation fails; this turns that into the same runtime_error as other
  // collation failures.
  if (clone == nullptr) CheckCollation(U_MEMORY_ALLOCATION_ERROR);
  return clone;
}

void SetCollationLocale(const std::string& localeName) {
  // The collators are built before the lock is taken, so other threads wait only for the swap, not
  // for the build.
  TCollators collators = CreateCollators(localeName);
  std::lock_guard<std::mutex> guard(MasterLock);
  MasterCollators = std::move(collators);
  // The release increment comes after the swap and pairs with the acquire load in ThreadCollators,
  // so a thread that sees the new number clones the new set.
  MasterGeneration.fetch_add(1, std::memory_order_release);
}

static const TCollators& ThreadCollators() {
  thread_local TCollators local;
  thread_local unsigned localGeneration = 0;
  // A null CaseSensitive marks a thread's first use. After that, only a change of generation
  // starts new cloning.
  if (local.CaseSensitive == nullptr || localGeneration != MasterGeneration.load(std::memory_order_acquire)) {
    std::lock_guard<std::mutex> guard(MasterLock);
    // If no set exists yet, it is built from the locale of the current format settings, and the
    // increment records it as SetCollationLocale would.
    if (MasterCollators.CaseSensitive == nullptr) {
      MasterCollators = CreateCollators(FormatSettings().LocaleName);
      MasterGeneration.fetch_add(1, std::memory_order_release);
    }
    // Cloning happens under the lock because otherwise SetCollationLocale could replace and
    // destroy the masters in the middle of a clone.
    local.CaseSensitive = Clone(*MasterCollators.CaseSensitive);
    local.IgnoreCase = Clone(*MasterCollators.IgnoreCase);
    local.BaseLetters = Clone(*MasterCollators.BaseLetters);
    // Read while the lock is still held, so it matches the set just cloned. Relaxed order is
    // enough because the mutex orders it.
    localGeneration = MasterGeneration.load(std::memory_order_relaxed);
  }
  // The returned object lives as long as the thread, but a later call that sees a newer generation
  // swaps its collators. Callers therefore hold them only for one comparison.
  return local;
}

static const icu::Collator& ThreadCollator(bool ignoreCase) {
  const TCollators& collators = ThreadCollators();
  return ignoreCase ? *collators.IgnoreCase : *collators.CaseSensitive;
}

// ICU's UCollationResult values are -1, 0 and 1, so they pass through unchanged. The view sizes
// are narrowed to int32_t.
static int CompareUtf8(const icu::Collator& collator, std::string_view a, std::string_view b) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      collator.compareUTF8(icu::StringPiece(a.data(), static_cast<int32_t>(a.size())),
                           icu::StringPiece(b.data(), static_cast<int32_t>(b.size())), status);
  CheckCollation(status);
  return result;
}

int AnsiCompareLocale(std::string_view a, std::string_view b, bool ignoreCase) {
  return CompareUtf8(ThreadCollator(ignoreCase), a, b);
}

// Primary strength: "Pa" and "pá" compare equal.
int AnsiCompareBaseLetters(std::string_view a, std::string_view b) {
  return CompareUtf8(*ThreadCollators().BaseLetters, a, b);
}

int AnsiCompareStr(std::string_view a, std::string_view b) { return AnsiCompareLocale(a, b, false); }

int AnsiCompareText(std::string_view a, std::string_view b) { return AnsiCompareLocale(a, b, true); }

// Uses the same thread collators as the UTF-8 path, given the UTF-16 units directly.
int WideCompareLocale(std::u16string_view a, std::u16string_view b, bool ignoreCase) {
  UErrorCode status = U_ZERO_ERROR;
  const UCollationResult result =
      ThreadCollator(ignoreCase)
          .compare(a.data(), static_cast<int32_t>(a.size()), b.data(), static_cast<int32_t>(b.size()), status);
  CheckCollation(status);
  return result;
}

int WideCompareStr(std::u16string_view a, std::u16string_view b) { return WideCompareLocale(a, b, false); }

int WideCompareText(std::u16string_view a, std::u16string_view b) { return WideCompareLocale(a, b, true); }

// ---- Case mapping ----------------------------------------------------------------------------

using TCaseMap = UChar32 (*)(UChar32);

// U8_NEXT moves pos past one sequence and gives a negative value for ill-formed bytes, which are
// copied unchanged from start to pos. Each mapped code point is encoded again into at most
// U8_MAX_LENGTH bytes, so the byte count can change: "ı" (two bytes) becomes "I" (one) in upper
// case. The reserve is only a size guess.
static std::string MapUtf8(std::string_view text, TCaseMap map) {
  std::string result;
  result.reserve(text.size());
  const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
  const int32_t size = static_cast<int32_t>(text.size());
  for (int32_t pos = 0; pos < size;) {
    const int32_t start = pos;
    UChar32 c;
    U8_NEXT(bytes, pos, size, c);
    if (c < 0) {
      result.append(text.substr(start, pos - start));  // broken bytes stay as they are
      continue;
    }
    char encoded[U8_MAX_LENGTH];
    int32_t length = 0;
    U8_APPEND_UNSAFE(encoded, length, map(c));
    result.append(encoded, length);
  }
  return result;
}

// U16_NEXT joins a valid surrogate pair into one code point and gives an unpaired surrogate back
// as itself. That surrogate is not mapped and, being a BMP value, is written back as one unit. A
// mapped supplementary code point, such as U+10428 to U+10400, is split into a pair again.
static std::u16string MapUtf16(std::u16string_view text, TCaseMap map) {
  std::u16string result;
  result.reserve(text.size());
  const int32_t size = static_cast<int32_t>(text.size());
  for (int32_t pos = 0; pos < size;) {
    UChar32 c;
    U16_NEXT(text.data(), pos, size, c);
    if (!U_IS_SURROGATE(c)) c = map(c);  // an unpaired surrogate stays as it is
    if (U_IS_BMP(c)) {
      result += static_cast<char16_t>(c);
    } else {
      result += U16_LEAD(c);
      result += U16_TRAIL(c);
    }
  }
  return result;
}

// u_toupper and u_tolower are ICU's simple one-to-one mappings, which is why "ß" stays as it is.
std::string AnsiUpperCase(std::string_view text) { return MapUtf8(text, u_toupper); }

std::string AnsiLowerCase(std::string_view text) { return MapUtf8(text, u_tolower); }

std::u16string WideUpperCase(std::u16string_view text) { return MapUtf16(text, u_toupper); }

std::u16string WideLowerCase(std::u16string_view text) { return MapUtf16(text, u_tolower); }
