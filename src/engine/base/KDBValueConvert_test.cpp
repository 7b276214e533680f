/*
 * Tests conversions between the value images of the base field types. Image turns a readable text
 * into a type's image and Show turns an image back into text, so Converted can chain Image,
 * ConvertValueImage and Show, and each table row reads as text in, text out. The table test walks
 * the pairs of type classes. The other tests check that a blob target keeps the text terminator,
 * the error code and message for pairs without a rule and for values that do not convert, the size
 * and owner of a ConvertValueBuffer result, and error 30054 when the memory manager refuses the
 * result. Regional expectations such as "1,5" and "1.2.2013" depend on the Czech settings named
 * above the table.
 */
#include "engine/base/KDBValueConvert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/base/KDBException.h"
#include "engine/base/KDBMemoryManager.h"
#include "engine/base/KDBValueImage.h"
#include "platform/locale/TextCodec.h"

namespace {

constexpr int32_t Feb1st2013 = 734900;  // day number

// The image of a value written as text: numbers in C notation, a date-time as "date,time",
// a logical as "true"/"false", texts as they are (UTF-8).
std::string Image(TKDBBaseFieldType type, const std::string& value) {
  // The buffer starts at the fixed slot size of the type; the text cases ignore it and return
  // their own string, whose length is the image size.
  std::string image(static_cast<size_t>(FixedBaseFieldDataSize(type)), '\0');
  switch (type) {
    case bftChar:
    // An 8-bit text image is its bytes plus one zero byte, so "abc" gives a 4-byte image.
    case bftVarchar: return value + '\0';
    case bftClob: return value;
    case bftWideChar:
    case bftWideVarchar: {
      const std::u16string wide = AnsiToWide(value);
      // A wide image holds the UTF-16 units plus the zero unit, 2 x (units + 1) bytes: "ab" gives
      // 6 bytes.
      return std::string(reinterpret_cast<const char*>(wide.c_str()), 2 * (wide.size() + 1));
    }
    case bftSingle:
    case bftDouble:
    case bftExtended: StoreFloat(image.data(), type, std::stold(value)); return image;
    case bftCurrency: StoreImage(image.data(), std::stod(value)); return image;
    case bftDate:
    case bftTime: StoreImage(image.data(), static_cast<int32_t>(std::stol(value))); return image;
    case bftDateTime: {
      const size_t comma = value.find(',');
      StoreImage(image.data(), TKDBDateTime{std::stoi(value.substr(0, comma)), std::stoi(value.substr(comma + 1))});
      return image;
    }
    // The logical image is -1 (all bits set) for true and 0 for anything else.
    case bftLogical: StoreImage(image.data(), static_cast<int16_t>(value == "true" ? -1 : 0)); return image;
    default:
      // Integer images wrap through StoreInteger, and "-300" as bftSignedInt8 would keep the low
      // byte. Any other type, such as a blob or bftUnknown, takes the text bytes unchanged.
      if (IsIntegerType(type)) StoreInteger(image.data(), type, std::stoll(value));
      else image = value;
      return image;
  }
}

// The opposite of Image, checking that a text image has exactly its terminator.
std::string Show(TKDBBaseFieldType type, const std::string& image) {
  char number[64];
  switch (type) {
    case bftChar:
    case bftVarchar:
      // The size must equal the C length plus one, so an image with a zero byte inside it, or with
      // no final zero, shows as "<bad image>" and fails the comparison.
      return image.size() == std::strlen(image.c_str()) + 1 ? image.substr(0, image.size() - 1) : "<bad image>";
    case bftClob: return image;
    case bftWideChar:
    case bftWideVarchar: return WideToAnsi(WideImageText(image.data(), static_cast<int32_t>(image.size())));
    case bftSingle:
    case bftDouble:
    // Twelve significant digits print 1.5 and 0.5 exactly and drop the rounding noise of single
    // precision.
    case bftExtended: std::snprintf(number, sizeof number, "%.12Lg", LoadFloat(image.data(), type)); return number;
    case bftCurrency: std::snprintf(number, sizeof number, "%.12g", LoadImage<double>(image.data())); return number;
    case bftDate:
    case bftTime: return std::to_string(LoadImage<int32_t>(image.data()));
    case bftDateTime: {
      const auto value = LoadImage<TKDBDateTime>(image.data());
      return std::to_string(value.Date) + "," + std::to_string(value.Time);
    }
    // Any logical image other than -1 or 0 is flagged, so a conversion that wrote 1 for true would
    // fail.
    case bftLogical: return LoadImage<int16_t>(image.data()) == -1 ? "true" : LoadImage<int16_t>(image.data()) == 0 ? "false" : "<bad logical>";
    default: return IsIntegerType(type) ? std::to_string(LoadInteger(image.data(), type)) : image;
  }
}

// The conversion goes through ConvertValueImage into a std::string, so the target size is the
// string size that Show checks.
std::string Converted(TKDBBaseFieldType from, const std::string& value, TKDBBaseFieldType to) {
  const std::string source = Image(from, value);
  std::string target;
  ConvertValueImage(source.data(), static_cast<int32_t>(source.size()), from, to, target);
  return Show(to, target);
}

// One table row: the source type and its value as text, the target type, and the text that Show
// must give.
struct TConversion {
  TKDBBaseFieldType From;
  const char* Value;
  TKDBBaseFieldType To;
  const char* Expected;
};

// Under the Czech settings the suite runs with: d.M.yyyy, H:mm:ss, decimal comma.
const TConversion Conversions[] = {
    // texts to numbers: integers through 32 bits, then truncated; floats with "." always
    {bftVarchar, "12", bftSignedInt32, "12"},
    {bftVarchar, "-300", bftSignedInt8, "-44"},
    {bftVarchar, "70000", bftUnsignedInt16, "4464"},
    {bftVarchar, "9999999999", bftSignedInt64, "9999999999"},
    {bftVarchar, "1.5", bftDouble, "1.5"},
    {bftWideVarchar, "-2.25", bftExtended, "-2.25"},
    {bftClob, "0.5", bftSingle, "0.5"},
    {bftVarchar, "12,50", bftCurrency, "12.5"},
    // texts to dates: ISO forms first for 8-bit strings, the regional forms always
    {bftVarchar, "2013-02-01", bftDate, "734900"},
    {bftVarchar, "2013/02/01 10:20:30", bftDate, "734900"},
    {bftVarchar, "01.02.2013", bftDate, "734900"},
    {bftWideVarchar, "01.02.2013", bftDate, "734900"},
    {bftVarchar, "10:20:30", bftTime, "37230000"},
    {bftVarchar, "2013-02-01T10:20:30", bftDateTime, "734900,37230000"},
    {bftVarchar, "2013-02-01", bftDateTime, "734900,0"},
    {bftChar, "1.2.2013 12:00:00", bftDateTime, "734900,43200000"},
    // texts to logical, texts to texts
    {bftVarchar, "true", bftLogical, "true"},
    {bftVarchar, "1", bftLogical, "true"},
    {bftVarchar, "ano", bftLogical, "false"},
    {bftVarchar, "Žluťoučký kůň", bftWideVarchar, "Žluťoučký kůň"},
    {bftWideChar, "Žluťoučký kůň", bftChar, "Žluťoučký kůň"},
    {bftVarchar, "abc", bftClob, "abc"},
    {bftClob, "abc", bftVarchar, "abc"},
    // integers
    {bftSignedInt32, "-1", bftUnsignedInt8, "255"},
    {bftUnsignedInt32, "4294967295", bftSignedInt32, "-1"},
    {bftSignedInt16, "-7", bftVarchar, "-7"},
    {bftSignedInt64, "-9000000000", bftWideVarchar, "-9000000000"},
    {bftSignedInt32, "5", bftDate, "5"},
    {bftSignedInt32, "5", bftDateTime, "5,0"},
    {bftUnsignedInt8, "0", bftLogical, "false"},
    {bftSignedInt8, "-3", bftCurrency, "-3"},
    // floating numbers
    {bftDouble, "-1.9", bftSignedInt32, "-1"},
    {bftDouble, "1.5", bftVarchar, "1,5"},
    {bftExtended, "734900.5", bftDateTime, "734900,43200000"},
    {bftDouble, "90000000.7", bftTime, "3600000"},
    {bftSingle, "2.9", bftDate, "2"},
    {bftDouble, "0.25", bftLogical, "true"},
    // dates and times
    {bftDate, "734900", bftVarchar, "1.2.2013"},
    {bftDate, "-2147483648", bftVarchar, ""},
    {bftDate, "734900", bftDouble, "734900"},
    {bftDate, "734900", bftDateTime, "734900,0"},
    {bftDate, "-2147483648", bftLogical, "false"},
    {bftTime, "37230000", bftVarchar, "10:20:30"},
    {bftTime, "0", bftVarchar, ""},
    {bftTime, "37230000", bftDateTime, "-2147483648,37230000"},
    {bftTime, "37230000", bftDate, "37230000"},
    {bftDateTime, "734900,43200000", bftVarchar, "1.2.2013 12:00:00"},
    {bftDateTime, "-2147483648,0", bftVarchar, ""},
    {bftDateTime, "-2147483648,37230000", bftVarchar, "10:20:30"},
    {bftDateTime, "734900,43200000", bftDouble, "734900.5"},
    {bftDateTime, "-2147483648,21600000", bftDouble, "0.25"},
    {bftDateTime, "0,10000", bftCurrency, "0.0001"},
    {bftDateTime, "734900,43200000", bftSignedInt32, "734900"},
    {bftDateTime, "734900,43200000", bftTime, "43200000"},
    {bftDateTime, "-2147483648,0", bftLogical, "false"},
    // logical and currency
    {bftLogical, "true", bftVarchar, "True"},
    {bftLogical, "false", bftWideVarchar, "False"},
    {bftLogical, "true", bftSignedInt64, "1"},
    {bftLogical, "true", bftDouble, "1"},
    {bftCurrency, "1234.56789", bftVarchar, "1234,5679"},
    {bftCurrency, "-2.7", bftSignedInt32, "-2"},
    {bftCurrency, "0", bftLogical, "false"},
};

// Worked rows: "-300" to bftSignedInt8 gives -300 + 256 = -44, "70000" to bftUnsignedInt16 gives
// 70000 - 65536 = 4464, and time 37230000 is 10 h x 3600000 + 20 min x 60000 + 30 s x 1000 ms. The
// row 90000000.7 to bftTime expects 3600000, which is 90000000 minus one day of 86400000.
TEST(KDBValueConvert, ConvertsByTheRulesOfEachPairOfTypeClasses) {
  for (const TConversion& c : Conversions) {
    // The trace names the row's types and value, so a failing row can be found inside the single
    // loop.
    SCOPED_TRACE(BaseFieldTypeName(c.From) + " '" + c.Value + "' to " + BaseFieldTypeName(c.To));
    EXPECT_EQ(Converted(c.From, c.Value, c.To), c.Expected);
  }
}

// A text copied to a blob keeps its terminator bytes: 4 for "abc", and 6 for the wide "ab" (two
// units and the zero unit).
TEST(KDBValueConvert, TextToBlobKeepsTheImageWithItsTerminator) {
  EXPECT_EQ(Converted(bftVarchar, "abc", bftBlob), std::string("abc\0", 4));
  EXPECT_EQ(Converted(bftWideVarchar, "ab", bftBlob), std::string("a\0b\0\0\0", 6));
}

struct TFailure {
  TKDBBaseFieldType From;
  const char* Value;
  TKDBBaseFieldType To;
  int32_t Code;
  const char* Message;
};

// Code 30052 marks a pair of types without a rule, such as BLOB to STRING. Code 30051 marks a
// value that the rule rejects, such as "1x", "3000000000" beyond CARDINAL, an empty text, "1,5" as
// FLOAT, or 2013-02-30.
TEST(KDBValueConvert, PairsWithoutRuleAndValuesThatDoNotConvertRaise) {
  const TFailure failures[] = {
      {bftVarchar, "1x", bftSignedInt32, 30051, "Cannot cast from 'STRING' to 'INTEGER' - Native error: 30051"},
      {bftVarchar, "3000000000", bftUnsignedInt32, 30051, "Cannot cast from 'STRING' to 'CARDINAL' - Native error: 30051"},
      {bftVarchar, "", bftSignedInt16, 30051, "Cannot cast from 'STRING' to 'SMALLINT' - Native error: 30051"},
      {bftVarchar, "1,5", bftDouble, 30051, "Cannot cast from 'STRING' to 'FLOAT' - Native error: 30051"},
      {bftVarchar, "2013-02-30", bftDate, 30051, "Cannot cast from 'STRING' to 'DATE' - Native error: 30051"},
      {bftWideVarchar, "2013-02-01", bftDate, 30051, "Cannot cast from 'WIDESTRING' to 'DATE' - Native error: 30051"},
      {bftClob, "2013-02-01", bftDate, 30051, "Cannot cast from 'MEMO' to 'DATE' - Native error: 30051"},
      {bftDouble, "1e30", bftSignedInt32, 30051, "Cannot cast from 'FLOAT' to 'INTEGER' - Native error: 30051"},
      {bftBlob, "abc", bftVarchar, 30052, "Cannot cast from 'BLOB' to 'STRING' - Native error: 30052"},
      {bftBytes, "abc", bftSignedInt32, 30052, "Cannot cast from 'BYTES' to 'INTEGER' - Native error: 30052"},
      {bftVarchar, "abc", bftVarBytes, 30052, "Cannot cast from 'STRING' to 'VARBYTES' - Native error: 30052"},
      {bftLogical, "true", bftDate, 30052, "Cannot cast from 'LOGICAL' to 'DATE' - Native error: 30052"},
      {bftLogical, "true", bftCurrency, 30052, "Cannot cast from 'LOGICAL' to 'CURRENCY' - Native error: 30052"},
      {bftCurrency, "1", bftDateTime, 30052, "Cannot cast from 'CURRENCY' to 'DATETIME' - Native error: 30052"},
      {bftSignedInt32, "1", bftUnknown, 30052, "Cannot cast from 'INTEGER' to 'Unknown' - Native error: 30052"},
      {bftUnknown, "", bftSignedInt32, 30052, "Cannot cast from 'Unknown' to 'INTEGER' - Native error: 30052"},
  };
  for (const TFailure& f : failures) {
    SCOPED_TRACE(f.Message);
    try {
      Converted(f.From, f.Value, f.To);
      // This line is reached only when the conversion returned instead of throwing.
      ADD_FAILURE() << "no error";
    } catch (const EKDBException& e) {
      EXPECT_EQ(e.NativeError(), f.Code);
      EXPECT_STREQ(e.what(), f.Message);
    }
  }
}

// ConvertValueBuffer returns a block from the memory manager whose block size equals the reported
// size: 5 for the 8-bit text "1234", 10 for its wide form and 4 for a CLOB, which has no
// terminator.
TEST(KDBValueConvert, ConvertValueBufferGivesAnOwnedImageOfTheImageSize) {
  const struct {
    TKDBBaseFieldType From;
    const char* Value;
    TKDBBaseFieldType To;
    int32_t Size;
  } cases[] = {
      {bftSignedInt32, "1234", bftVarchar, 5},       // length + 1
      {bftSignedInt32, "1234", bftWideVarchar, 10},  // 2 x (length + 1)
      {bftSignedInt32, "1234", bftClob, 4},          // no terminator
      {bftVarchar, "7", bftExtended, 10},
      {bftVarchar, "7", bftLogical, 2},
      {bftDate, "1", bftDateTime, 8},
  };
  for (const auto& c : cases) {
    const std::string source = Image(c.From, c.Value);
    int32_t size = 0;
    void* image = ConvertValueBuffer(source.data(), static_cast<int32_t>(source.size()), c.From, c.To, size);
    EXPECT_EQ(size, c.Size) << BaseFieldTypeName(c.To);
    // The block size is asked of the memory manager itself, which shows that the result belongs to
    // it and not to the caller's heap.
    EXPECT_EQ(KDBMemoryManager().GetMemoryBufferSize(image), c.Size);
    // The caller owns the result and must return it to the same manager.
    KDBMemoryManager().FreeMem(image);
  }
}

// The cap is the memory already allocated plus 4 bytes, and the 19-byte copy of "a long enough
// text" plus its terminator cannot fit in it.
TEST(KDBValueConvert, AllocationFailureOfTheResultRaises30054) {
  const std::string source = Image(bftVarchar, "a long enough text");
  KDBMemoryManager().SetMaxMemorySize(KDBMemoryManager().TotalMemAllocated() + 4);
  int32_t size = 0;
  try {
    ConvertValueBuffer(source.data(), static_cast<int32_t>(source.size()), bftVarchar, bftChar, size);
    ADD_FAILURE() << "no error";
  } catch (const EKDBException& e) {
    EXPECT_EQ(e.NativeError(), 30054);
    EXPECT_STREQ(e.what(), "Cannot copy data into new memory - Native error: 30054");
  }
  // The cap is set again after the check rather than left at the tight limit for the tests that
  // follow.
  KDBMemoryManager().SetMaxMemorySize(0);
}

}  // namespace
