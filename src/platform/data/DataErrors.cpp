/*
 * Raises the framework's errors: FormatDataError puts the arguments in place of the %s markers in
 * order, DatabaseError throws the result as an EDatabaseError, and Abort throws the silent EAbort.
 */
#include "platform/data/DataErrors.h"

void Abort() { throw EAbort(); }

std::string FormatDataError(std::string_view text, std::initializer_list<std::string_view> args) {
  std::string result;
  auto next = args.begin();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == 's' && next != args.end()) {
      result.append(*next++);
      ++i;
    } else {
      result.push_back(text[i]);
    }
  }
  return result;
}

void DatabaseError(std::string_view text, std::initializer_list<std::string_view> args) {
  throw EDatabaseError(FormatDataError(text, args));
}
