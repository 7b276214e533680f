/*
 * Reads a day-first date, either from three parts separated by points or from a run of six or
 * eight digits. A run of digits is cut into day and month of two digits each, and the rest is the
 * year. Parts drops every space, so blanks anywhere between the digits are ignored. TryEncode
 * checks the digits and lengths, then hands the numbers to TryEncodeDate, which refuses days that
 * do not exist.
 */
#include "platform/locale/WrittenDate.h"

#include <string>
#include <vector>

namespace {

bool AllDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// This is only called on at most four digits that AllDigits has accepted, so stoi cannot fail or
// overflow.
int Number(std::string_view digits) { return std::stoi(std::string(digits)); }

// The parts between the points, blanks dropped.
std::vector<std::string> Parts(std::string_view text) {
  // Starts with one empty part, so text without points gives one part, and empty text gives one
  // empty part.
  std::vector<std::string> parts(1);
  for (const char c : text) {
    if (c == '.')
      parts.emplace_back();
    else if (c != ' ')
      parts.back() += c;
  }
  return parts;
}

bool TryEncode(std::string_view day, std::string_view month, std::string_view year, TDateTime& date) {
  if (!AllDigits(day) || !AllDigits(month) || !AllDigits(year)) return false;
  if (day.size() > 2 || month.size() > 2 || (year.size() != 2 && year.size() != 4)) return false;
  // For example, a two-digit year 27 becomes 2027.
  const int fullYear = year.size() == 2 ? 2000 + Number(year) : Number(year);
  return TryEncodeDate(fullYear, Number(month), Number(day), date);
}

}  // namespace

bool TryReadWrittenDate(std::string_view text, TDateTime& date) {
  const std::vector<std::string> parts = Parts(text);
  if (parts.size() == 3) return TryEncode(parts[0], parts[1], parts[2], date);
  const std::string& digits = parts[0];
  if (parts.size() != 1 || (digits.size() != 6 && digits.size() != 8)) return false;
  const std::string_view all(digits);
  // 010627 is cut into 01, 06 and 27. 01012027 is cut into 01, 01 and 2027.
  return TryEncode(all.substr(0, 2), all.substr(2, 2), all.substr(4), date);
}
