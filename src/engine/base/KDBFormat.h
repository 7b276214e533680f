#pragma once
// Message formatting of the engine: a printf-like text with Pascal-style directives
// ("%s", "%d", "%5.2f", "%1:s", "%%"), checked against the arguments it is given.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>


// One argument of a formatted message: an integer, a floating number or a text.
class TKDBFormatArg {
 public:
  template <typename T>
    requires std::is_integral_v<T>
  TKDBFormatArg(T value) : FValue(static_cast<int64_t>(value)) {}
  TKDBFormatArg(double value) : FValue(value) {}
  TKDBFormatArg(long double value) : FValue(static_cast<double>(value)) {}
  TKDBFormatArg(std::string value) : FValue(std::move(value)) {}
  TKDBFormatArg(std::string_view value) : FValue(std::string(value)) {}
  TKDBFormatArg(const char* value) : FValue(std::string(value)) {}

  const std::variant<int64_t, double, std::string>& Value() const { return FValue; }

 private:
  std::variant<int64_t, double, std::string> FValue;
};

// The text with its arguments formatted in; nullopt when the directives do not fit the
// arguments (a missing or unused argument, or an argument of the wrong kind).
std::optional<std::string> KDBTryFormat(std::string_view text, std::span<const TKDBFormatArg> args);

// Whether some list of arguments can fit the text: every directive is well formed and of a kind
// the routine formats, and the directives use the arguments 0 to n-1 without leaving one out.
bool KDBFormatDirectivesValid(std::string_view text);

// The text with its arguments formatted in, or the text followed by " Arguments are invalid!"
// when they do not fit.
std::string KDBFormatMessage(std::string_view text, std::span<const TKDBFormatArg> args);
inline std::string KDBFormatMessage(std::string_view text, std::initializer_list<TKDBFormatArg> args) {
  return KDBFormatMessage(text, std::span<const TKDBFormatArg>(args.begin(), args.size()));
}

