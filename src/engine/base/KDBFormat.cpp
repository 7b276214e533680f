/*
 * Formats engine messages by walking the text once. WalkText splits the text into literal
 * characters and parsed directives, and a handler supplied by the caller decides what each
 * directive does. KDBTryFormat renders each directive from its argument and requires that every
 * argument be used. KDBFormatDirectivesValid runs the same walk with no arguments, asking only
 * whether some argument kind could fill each directive. KDBFormatMessage falls back to the raw
 * text plus a fixed suffix when formatting fails.
 */
#include "engine/base/KDBFormat.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <vector>

namespace {

// Parsed form of one directive; -1 in Width or Precision means the directive gave none.
struct TDirective {
  bool LeftAlign = false;
  int Width = -1;
  int Precision = -1;
  char Kind = 0;  // lower-case conversion letter
};

// Reads "[index:][-][width][.prec]kind" after a '%'; pos is left after the kind letter.
bool ParseDirective(std::string_view text, size_t& pos, std::optional<size_t>& index, TDirective& d) {
  auto readNumber = [&](int& out) {
    if (pos >= text.size() || !std::isdigit(static_cast<unsigned char>(text[pos]))) return false;
    out = 0;
    while (pos < text.size() && std::isdigit(static_cast<unsigned char>(text[pos]))) {
      out = out * 10 + (text[pos++] - '0');
      // Stops at the first value above 100000 so that int cannot overflow, and the caller then
      // sees false.
      if (out > 100000) return false;
    }
    return true;
  };
  size_t start = pos;
  int number = 0;
  // A leading number is an argument index only when ':' follows. Otherwise pos goes back so the
  // same digits are read again as the width: for "%12d" it returns to the '1'.
  if (readNumber(number) && pos < text.size() && text[pos] == ':') {
    index = static_cast<size_t>(number);
    ++pos;
  } else {
    pos = start;
  }
  if (pos < text.size() && text[pos] == '-') {
    d.LeftAlign = true;
    ++pos;
  }
  readNumber(d.Width);
  if (pos < text.size() && text[pos] == '.') {
    ++pos;
    // A '.' must be followed by digits, so "%.s" is malformed.
    if (!readNumber(d.Precision)) return false;
  }
  // A directive cut off at the end of the text has no kind letter, so "100%" is malformed.
  if (pos >= text.size()) return false;
  d.Kind = static_cast<char>(std::tolower(static_cast<unsigned char>(text[pos++])));
  return true;
}

std::string Pad(std::string s, const TDirective& d) {
  // Width only pads and never cuts a longer value: "%5d" with 42 gives three spaces, then "42".
  if (d.Width > 0 && static_cast<int>(s.size()) < d.Width) {
    std::string fill(static_cast<size_t>(d.Width) - s.size(), ' ');
    s = d.LeftAlign ? s + fill : fill + s;
  }
  return s;
}

// Digits of an integer directive; the precision is the least number of digits, the sign
// not counted.
std::optional<std::string> FormatInteger(int64_t v, const TDirective& d) {
  // Only 'd' shows a sign. The magnitude is negated in unsigned arithmetic, so INT64_MIN, whose
  // negation overflows int64_t, still yields its digits.
  const bool negative = d.Kind == 'd' && v < 0;
  const uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  char buf[32];
  switch (d.Kind) {
    case 'd':
      std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(magnitude));
      break;
    case 'u':
      // 'u' prints the low 32 bits, so -1 gives 4294967295.
      std::snprintf(buf, sizeof buf, "%u", static_cast<uint32_t>(v));
      break;
    case 'x':
      // 'x' prints the two's-complement bits in upper case: 255 gives "FF", and -1 gives sixteen F
      // digits.
      std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
      break;
    default:
      return std::nullopt;
  }
  std::string digits(buf);
  // Precision adds leading zeros up to that many digits: "%.4x" with 10 gives "000A".
  if (d.Precision > static_cast<int>(digits.size())) digits.insert(0, static_cast<size_t>(d.Precision) - digits.size(), '0');
  return negative ? "-" + digits : digits;
}

std::optional<std::string> FormatFloat(double v, const TDirective& d) {
  char buf[512];
  int prec = d.Precision;
  switch (d.Kind) {
    case 'f':
    case 'n':
    case 'm':
      // Default precisions are 2 for f, n and m, 14 for e and 15 for g; any given precision is
      // capped at 18.
      std::snprintf(buf, sizeof buf, "%.*f", prec < 0 ? 2 : std::min(prec, 18), v);
      break;
    case 'e':
      std::snprintf(buf, sizeof buf, "%.*E", prec < 0 ? 14 : std::min(prec, 18), v);
      break;
    case 'g':
      std::snprintf(buf, sizeof buf, "%.*G", prec < 0 ? 15 : std::min(prec, 18), v);
      break;
    default:
      return std::nullopt;
  }
  return std::string(buf);
}

// The argument's kind picks the formatter, and each formatter refuses letters it does not handle.
// So a text with "%d", an integer with "%f" or a real with "%s" gives nullopt.
std::optional<std::string> FormatOne(const TKDBFormatArg& arg, const TDirective& d) {
  const auto& value = arg.Value();
  if (const auto* i = std::get_if<int64_t>(&value)) return FormatInteger(*i, d);
  if (const auto* f = std::get_if<double>(&value)) return FormatFloat(*f, d);
  const auto& s = std::get<std::string>(value);
  if (d.Kind != 's') return std::nullopt;
  // On a text, precision keeps at most that many characters.
  return d.Precision >= 0 && static_cast<size_t>(d.Precision) < s.size() ? s.substr(0, d.Precision) : s;
}

// Walks Text: each literal character (a "%%" gives one '%') goes to onText, each directive with
// the number of its argument to onDirective. False when a directive is malformed or
// onDirective refuses it.
template <typename TOnText, typename TOnDirective>
bool WalkText(std::string_view text, TOnText&& onText, TOnDirective&& onDirective) {
  size_t next = 0;
  for (size_t pos = 0; pos < text.size();) {
    char c = text[pos++];
    if (c != '%') {
      onText(c);
      continue;
    }
    if (pos < text.size() && text[pos] == '%') {
      onText('%');
      ++pos;
      continue;
    }
    std::optional<size_t> index;
    TDirective d;
    if (!ParseDirective(text, pos, index, d)) return false;
    // A directive without an index takes the argument after the previous directive's, whether that
    // one was indexed or not: in "%1:s %s" the second directive takes argument 2.
    size_t argNo = index ? *index : next;
    next = argNo + 1;
    if (!onDirective(argNo, d)) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> KDBTryFormat(std::string_view text, std::span<const TKDBFormatArg> args) {
  std::string out;
  std::vector<bool> used(args.size(), false);
  const bool fits = WalkText(
      text, [&](char c) { out += c; },
      [&](size_t argNo, const TDirective& d) {
        // An index past the end of the arguments fails the whole format, as a kind mismatch does.
        if (argNo >= args.size()) return false;
        auto piece = FormatOne(args[argNo], d);
        if (!piece) return false;
        used[argNo] = true;
        out += Pad(std::move(*piece), d);
        return true;
      });
  if (!fits) return std::nullopt;
  // Every argument must be used by some directive, so "Value is Null" with one argument fails.
  for (bool u : used) {
    if (!u) return std::nullopt;
  }
  return out;
}

bool KDBFormatDirectivesValid(std::string_view text) {
  std::vector<bool> used;
  const bool wellFormed = WalkText(
      text, [](char) {},
      [&](size_t argNo, const TDirective& d) {
        const bool formatsSomeArgument =
            FormatOne(TKDBFormatArg(0), d) || FormatOne(TKDBFormatArg(0.0), d) || FormatOne(TKDBFormatArg(""), d);
        // The used flags grow to the highest index seen. A flag left false marks an argument the
        // text never uses, as argument 1 in "%0:s, then %2:s".
        if (argNo >= used.size()) used.resize(argNo + 1, false);
        used[argNo] = true;
        return formatsSomeArgument;
      });
  return wellFormed && std::find(used.begin(), used.end(), false) == used.end();
}

std::string KDBFormatMessage(std::string_view text, std::span<const TKDBFormatArg> args) {
  if (auto formatted = KDBTryFormat(text, args)) return *formatted;
  // The text is returned with its directives intact, so the failing message can still be
  // recognised.
  return std::string(text) + " Arguments are invalid!";
}

