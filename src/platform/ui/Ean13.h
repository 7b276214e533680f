#pragma once
// EAN-13 codes: the check digit, the completion a barcode applies to the code it is given, and
// the symbol's 95 modules.

#include <optional>
#include <string>
#include <string_view>

// The check digit over the first 12 characters, each taken as its character code minus 48:
// the sum with weight 1 at odd and 3 at even positions (from 1 at the left), r = sum mod 10
// with the sign of the sum; "0" + (10 - r) when r > 0, else "0" + r. For twelve digits this is
// the published EAN-13 check digit.
char Ean13CheckDigit(std::string_view code);

// The code a barcode shows for a text: 12 characters get the check digit appended; from 13
// characters on, the 13th is replaced by the check digit of the first 12 (the rest stays);
// a shorter text stays as it is.
std::string CompleteEan13(std::string_view text);

// The modules of the symbol for 13 digits, "1" for a bar and "0" for a space: start guard,
// six left digits in the L or G set by the parity pattern of the first digit, centre guard,
// six right digits in the R set, end guard. None for anything but 13 digits.
std::optional<std::string> Ean13Modules(std::string_view code);

// The non-visual barcode object: keeps the completed form of the code it is given.
class TEan13Barcode {
 public:
  const std::string& BarCode() const { return FBarCode; }
  void SetBarCode(std::string_view text) { FBarCode = CompleteEan13(text); }

 private:
  std::string FBarCode;
};
