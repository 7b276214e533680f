/*
 * Computes EAN-13 check digits and builds the bar and space pattern of a symbol. The digit
 * patterns come from one table: R is L with bars and spaces swapped, and G is R read backwards.
 */
#include "platform/ui/Ean13.h"

#include <algorithm>
#include <array>

namespace {

// Left-hand odd parity (L) patterns; G is L mirrored and inverted, R is L inverted.
constexpr std::array<std::string_view, 10> LPatterns = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                                        "0110001", "0101111", "0111011", "0110111", "0001011"};
// Which of the six left digits use G, by the first digit.
constexpr std::array<std::string_view, 10> ParityPatterns = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                                             "LGGLLG", "LGGGLG", "LGGGGL", "LGLGLG", "LGLGGL"};

std::string Inverted(std::string_view modules) {
  std::string result(modules);
  for (char& module : result) module = module == '1' ? '0' : '1';
  return result;
}

std::string DigitModules(char digit, char set) {
  // The digit must be '0' to '9'; Ean13Modules checks this before calling.
  const std::string_view l = LPatterns[static_cast<size_t>(digit - '0')];
  if (set == 'L') return std::string(l);
  std::string r = Inverted(l);
  if (set == 'R') return r;
  // For digit 0: L is "0001101", R is "1110010" and G is "0100111".
  std::reverse(r.begin(), r.end());
  return r;  // G
}

}  // namespace

char Ean13CheckDigit(std::string_view code) {
  int sum = 0;
  for (size_t i = 0; i < 12 && i < code.size(); ++i)
    sum += (static_cast<unsigned char>(code[i]) - 48) * (i % 2 == 0 ? 1 : 3);
  const int r = sum % 10;
  // When r = 0 the result is '0' itself, not '0' + 10.
  return static_cast<char>(r > 0 ? 48 + (10 - r) : 48 + r);
}

std::string CompleteEan13(std::string_view text) {
  std::string code(text);
  if (code.size() == 12) code += Ean13CheckDigit(code);
  else if (code.size() > 12) code[12] = Ean13CheckDigit(code);
  return code;
}

std::optional<std::string> Ean13Modules(std::string_view code) {
  if (code.size() != 13 || !std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  // The first digit gets no bars of its own; it shows only through the sets chosen for the left
  // half, e.g. 5 gives LGGLLG.
  const std::string_view parity = ParityPatterns[static_cast<size_t>(code[0] - '0')];
  std::string modules = "101";
  for (size_t i = 0; i < 6; ++i) modules += DigitModules(code[1 + i], parity[i]);
  modules += "01010";
  for (size_t i = 7; i < 13; ++i) modules += DigitModules(code[i], 'R');
  // 3 + 6·7 + 5 + 6·7 + 3 = 95 modules.
  return modules + "101";
}
