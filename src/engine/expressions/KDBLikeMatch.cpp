#include "engine/expressions/KDBLikeMatch.h"

#include "platform/locale/Collation.h"

namespace {

// Units taken by the character at Pos (a broken UTF-8 sequence counts one byte each).
size_t CharLength(std::string_view text, size_t pos) {
  const auto lead = static_cast<unsigned char>(text[pos]);
  const size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
  if (pos + length > text.size()) return 1;
  for (size_t k = 1; k < length; ++k)
    if ((static_cast<unsigned char>(text[pos + k]) & 0xC0) != 0x80) return 1;
  return length;
}

size_t CharLength(std::u16string_view text, size_t pos) {
  const bool pair = text[pos] >= 0xD800 && text[pos] <= 0xDBFF && pos + 1 < text.size() && text[pos + 1] >= 0xDC00 &&
                    text[pos + 1] <= 0xDFFF;
  return pair ? 2 : 1;
}

bool SameChar(std::string_view a, std::string_view b, bool caseInsensitive) {
  return a == b || AnsiCompareLocale(a, b, caseInsensitive) == 0;
}

bool SameChar(std::u16string_view a, std::u16string_view b, bool caseInsensitive) {
  return a == b || WideCompareLocale(a, b, caseInsensitive) == 0;
}

// Greedy matching with one backtracking point: the last "%" seen. A later "%" can take over
// every choice an earlier one had, so forgetting the earlier one loses no match.
template <typename C>
bool LikeMatch(std::basic_string_view<C> s, std::basic_string_view<C> p, std::basic_string_view<C> escape,
               bool caseInsensitive) {
  size_t i = 0;
  size_t j = 0;
  bool haveStar = false;
  size_t starI = 0;
  size_t starJ = 0;
  while (true) {
    if (p.size() - j == 1 && p[j] == C('%')) return true;
    if (i == s.size() && j == p.size()) return true;
    if (i < s.size() && j < p.size()) {
      if (p[j] == C('%')) {
        haveStar = true;
        starI = i;
        starJ = j;
        ++j;
        continue;
      }
      if (p[j] == C('_')) {
        i += CharLength(s, i);
        ++j;
        continue;
      }
      size_t pj = j;
      if (!escape.empty() && p.substr(j, escape.size()) == escape) pj = j + escape.size();
      if (pj < p.size()) {
        const size_t pl = CharLength(p, pj);
        const size_t sl = CharLength(s, i);
        if (SameChar(s.substr(i, sl), p.substr(pj, pl), caseInsensitive)) {
          i += sl;
          j = pj + pl;
          continue;
        }
      }
    }
    // This way failed: let the last "%" take one more character, leaving at least one.
    if (!haveStar) return false;
    starI += CharLength(s, starI);
    if (starI >= s.size()) return false;
    i = starI;
    j = starJ + 1;
  }
}

}  // namespace

bool AnsiLikeMatch(std::string_view text, std::string_view pattern, std::string_view escape, bool caseInsensitive) {
  return LikeMatch(text, pattern, escape, caseInsensitive);
}

bool WideLikeMatch(std::u16string_view text, std::u16string_view pattern, std::u16string_view escape,
                   bool caseInsensitive) {
  return LikeMatch(text, pattern, escape, caseInsensitive);
}
