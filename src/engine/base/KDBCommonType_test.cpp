/*
 * Checks the common-type matrix against rows written independently as text. It also checks that
 * the rule is not symmetric, that types outside the matrix meet nothing, and which declared type
 * CommonAdvancedFieldType keeps.
 */
#include "engine/base/KDBCommonType.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

namespace {

// "-" stands for bftUnknown, so a text row can write a cell that meets nothing; at() throws on an
// unknown abbreviation, failing the test.
const std::map<std::string, TKDBBaseFieldType> Abbreviations = {
    {"C", bftChar},           {"WC", bftWideChar},      {"VC", bftVarchar},      {"WV", bftWideVarchar},
    {"I8", bftSignedInt8},    {"I16", bftSignedInt16},  {"I32", bftSignedInt32}, {"I64", bftSignedInt64},
    {"U8", bftUnsignedInt8},  {"U16", bftUnsignedInt16}, {"U32", bftUnsignedInt32}, {"SG", bftSingle},
    {"DB", bftDouble},        {"EX", bftExtended},      {"DA", bftDate},         {"TI", bftTime},
    {"DT", bftDateTime},      {"CL", bftClob},          {"WL", bftWideClob},     {"LG", bftLogical},
    {"CU", bftCurrency},      {"-", bftUnknown},
};

// Must list the columns in the order of MatrixTypes in KDBCommonType.cpp, or every cell is
// compared with the wrong column.
const char* const Columns = "C WC VC WV I8 I16 I32 I64 U8 U16 U32 SG DB EX DA TI DT CL WL LG CU";

// Rows of the matrix as the type rules write them: "x" for both contexts, "x/y" for
// arithmetic/comparison.
const std::pair<const char*, const char*> Rows[] = {
    {"C", "C WC VC WV C C C C C C C C C C C/DA C/TI C/DT C WC C C"},
    {"WV", "WV WV WV WV WV WV WV WV WV WV WV WV WV WV WV/DA WV/TI WV/DT WV WV WV WV"},
    {"I8", "C WC VC WV I8 I16 I32 I64 I16 U16 U32 SG DB EX DA TI DT - - I8 CU"},
    {"U16", "C WC VC WV I32 I32 I32 I64 U16 U16 U32 SG DB EX DA TI DT - - U16 CU"},
    {"U32", "C WC VC WV I64 I64 I64 I64 U32 U32 U32 SG DB EX DA TI DT - - U32 CU"},
    {"SG", "C WC VC WV SG SG SG SG SG SG SG SG DB EX DA TI DT - - SG CU"},
    {"DA", "C/DA WC/DA VC/DA WV/DA DA DA DA DA DA DA DA DA DA DA DA DT DT - - - -"},
    {"TI", "C/TI WC/TI VC/TI WV/TI TI TI TI TI TI TI TI TI TI TI DT TI DT - - - -"},
    {"WL", "WC WC WV WV - - - - - - - - - - - - - WC WC - -"},
    {"LG", "C WC VC WV I8 I16 I32 I64 U8 U16 U32 SG DB EX - - - - - LG -"},
    {"CU", "C WC VC WV CU CU CU CU CU CU CU SG DB EX - - - - - - CU"},
};

TEST(KDBCommonType, RowsOfTheMatrixInBothContexts) {
  for (const auto& [left, cells] : Rows) {
    std::istringstream columns(Columns);
    std::istringstream row(cells);
    std::string right;
    std::string cell;
    int count = 0;
    // Stops at whichever stream ends first, so a row with too few cells ends early and is caught
    // by the count check below; cells beyond 21 are not read.
    while (columns >> right && row >> cell) {
      ++count;
      // "C/DA" splits into arithmetic C and comparison DA. Without a slash, substr(0, npos) is the
      // whole cell, so both contexts use it.
      const size_t slash = cell.find('/');
      const TKDBBaseFieldType arithmetic = Abbreviations.at(cell.substr(0, slash));
      const TKDBBaseFieldType comparison = Abbreviations.at(slash == std::string::npos ? cell : cell.substr(slash + 1));
      const TKDBBaseFieldType l = Abbreviations.at(left);
      const TKDBBaseFieldType r = Abbreviations.at(right);
      EXPECT_EQ(CommonBaseFieldType(l, r, false), arithmetic) << left << " with " << right << " in arithmetic";
      EXPECT_EQ(CommonBaseFieldType(l, r, true), comparison) << left << " with " << right << " in a comparison";
    }
    // Every row must supply all 21 cells.
    EXPECT_EQ(count, 21) << "row " << left;
  }
}

TEST(KDBCommonType, IsNotSymmetric) {
  // I8 with U16 gives U16, but U16 with I8 gives I32: the left operand's row decides.
  EXPECT_EQ(CommonBaseFieldType(bftSignedInt8, bftUnsignedInt16, false), bftUnsignedInt16);
  EXPECT_EQ(CommonBaseFieldType(bftUnsignedInt16, bftSignedInt8, false), bftSignedInt32);
  EXPECT_EQ(CommonBaseFieldType(bftWideClob, bftVarchar, true), bftWideVarchar);
  EXPECT_EQ(CommonBaseFieldType(bftVarchar, bftWideClob, true), bftWideVarchar);
  EXPECT_EQ(CommonBaseFieldType(bftClob, bftVarchar, true), bftVarchar);
  EXPECT_EQ(CommonBaseFieldType(bftVarchar, bftClob, true), bftVarchar);
  // Currency with Logical meets nothing, while Logical with a signed integer takes the integer's
  // type.
  EXPECT_EQ(CommonBaseFieldType(bftCurrency, bftLogical, false), bftUnknown);
  EXPECT_EQ(CommonBaseFieldType(bftLogical, bftSignedInt16, false), bftSignedInt16);
}

TEST(KDBCommonType, BlobsByteStringsAndUnknownMeetNothing) {
  const TKDBBaseFieldType outsiders[] = {bftUnknown, bftBlob, bftBytes, bftVarBytes, bftBFile};
  for (TKDBBaseFieldType outsider : outsiders) {
    // Walks every base type by its number, with the outsider on each side and in both contexts.
    for (int other = 0; other < KDBBaseFieldTypeCount; ++other) {
      const auto type = static_cast<TKDBBaseFieldType>(other);
      for (bool forComparison : {false, true}) {
        EXPECT_EQ(CommonBaseFieldType(outsider, type, forComparison), bftUnknown) << int(outsider) << " " << other;
        EXPECT_EQ(CommonBaseFieldType(type, outsider, forComparison), bftUnknown) << other << " " << int(outsider);
      }
    }
  }
}

// Each case names the declared types and the expected result; the comments say which argument's
// base type won.
TEST(KDBCommonType, AdvancedTypesKeepAnArgumentWhoseBaseTypeWins) {
  const struct {
    TKDBAdvancedFieldType Left, Right;
    bool ForComparison;
    TKDBAdvancedFieldType Expected;
  } cases[] = {
      {aftAutoInc, aftSmallint, false, aftAutoInc},      // INTEGER wins: the first argument
      {aftSmallint, aftAutoInc, false, aftAutoInc},      // INTEGER wins: the second argument
      {aftShortint, aftByte, false, aftSmallint},        // neither: the type of SIGNEDINT16
      {aftString, aftDate, false, aftString},
      {aftString, aftDate, true, aftDate},
      {aftTimeStamp, aftInteger, false, aftTimeStamp},
      {aftDate, aftTime, false, aftDateTime},
      {aftBlob, aftBlob, false, aftUnknown},
      {aftGuid, aftInteger, false, aftGuid},
  };
  // The failure message names both declared types.
  for (const auto& c : cases) {
    EXPECT_EQ(CommonAdvancedFieldType(c.Left, c.Right, c.ForComparison), c.Expected)
        << AdvancedFieldTypeName(c.Left) << " with " << AdvancedFieldTypeName(c.Right);
  }
}

}  // namespace
