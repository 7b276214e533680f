/*
 * Checks the check digit against known codes, the completion done by both CompleteEan13 and
 * TEan13Barcode, and the module string of a full symbol.
 */
#include "platform/ui/Ean13.h"

#include <gtest/gtest.h>

TEST(Ean13Test, CheckDigit) {
  struct TCase {
    const char* Code;
    char Check;
  };
  for (const TCase& c : {TCase{"977121010700", '1'}, TCase{"590123412345", '7'}, TCase{"400638133393", '1'},
                         TCase{"000000000000", '0'}, TCase{"859400123456", '1'},
                         TCase{"9771210107001", '1'},  // only the first twelve count
                         TCase{"            ", ','}})  // blanks: a negative sum keeps its sign
    EXPECT_EQ(Ean13CheckDigit(c.Code), c.Check) << c.Code;
}

TEST(Ean13Test, CompletionAppendsOrCorrectsTheCheckDigit) {
  struct TCase {
    const char* Text;
    const char* Completed;
  };
  for (const TCase& c : {TCase{"", ""}, TCase{"12345", "12345"}, TCase{"97712101070", "97712101070"},
                         TCase{"977121010700", "9771210107001"}, TCase{"9771210107009", "9771210107001"},
                         TCase{"9771210107001", "9771210107001"}, TCase{"97712101070095", "97712101070015"}}) {
    EXPECT_EQ(CompleteEan13(c.Text), c.Completed) << c.Text;
    TEan13Barcode barcode;
    barcode.SetBarCode(c.Text);
    EXPECT_EQ(barcode.BarCode(), c.Completed);
  }
}

TEST(Ean13Test, ModulesOfTheSymbol) {
  // First digit 5: parity LGGLLG on the left half.
  EXPECT_EQ(Ean13Modules("5901234123457"),
            "101"
            "0001011" "0100111" "0110011" "0010011" "0111101" "0011101"
            "01010"
            "1100110" "1101100" "1000010" "1011100" "1001110" "1000100"
            "101");
  // First digit 0: all L.
  EXPECT_EQ(Ean13Modules("0000000000000")->substr(3, 14), "0001101" "0001101");
  // Refused: empty, 12 digits, 14 digits, a letter, and a leading blank.
  for (const char* code : {"", "590123412345", "59012341234570", "590123412345X", " 901234123457"})
    EXPECT_FALSE(Ean13Modules(code)) << code;
}
