// Field values: native forms, conversions and texts by the Czech settings, validation and
// change events, BLOBs through streams, calculated and lookup fields.

#include <gtest/gtest.h>

#include <cstring>

#include "platform/data/BlobFields.h"
#include "platform/data/DataTestFixture.h"
#include "platform/data/DateTimeNative.h"
#include "platform/data/NumericFields.h"
#include "platform/data/StringFields.h"
#include "platform/locale/DateTime.h"

namespace {

class TFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Table.FieldDefs().Add("S", ftString, 5);
    Table.FieldDefs().Add("W", ftWideString, 10);
    Table.FieldDefs().Add("I", ftInteger);
    Table.FieldDefs().Add("SI", ftSmallint);
    Table.FieldDefs().Add("F", ftFloat);
    Table.FieldDefs().Add("C", ftCurrency);
    Table.FieldDefs().Add("B", ftBoolean);
    Table.FieldDefs().Add("D", ftDate);
    Table.FieldDefs().Add("T", ftTime);
    Table.FieldDefs().Add("DT", ftDateTime);
    Table.FieldDefs().Add("G", ftGuid);
    Table.FieldDefs().Add("M", ftMemo);
    Table.FieldDefs().Add("WM", ftWideMemo);
    Table.FieldDefs().Add("L", ftLargeint);
    Table.FieldDefs().Add("Y", ftBytes, 4);
    Table.Open();
    Table.Insert();
  }
  TField& F(const char* name) { return Table.FieldByName(name); }
  template <typename T>
  T Native(const char* name) {
    T value{};
    EXPECT_TRUE(F(name).GetData(&value));
    return value;
  }
  TMemoryDataSet Table;
};

// The date field keeps only a day number, so the 0.75 of a day is lost on the way in and
// AsDateTime reads back midnight.
TEST_F(TFieldsTest, DatesAndTimesTravelInTheirNativeForms) {
  F("D").SetAsDateTime(EncodeDate(2013, 6, 10) + 0.75);  // the time of day is dropped
  EXPECT_EQ(Native<int32_t>("D"), 735029);
  EXPECT_EQ(F("D").AsDateTime(), EncodeDate(2013, 6, 10));
  EXPECT_EQ(F("D").AsString(), "10.6.2013");

  F("T").SetAsDateTime(EncodeTime(8, 5, 0, 250));
  // The time field's native form is milliseconds since midnight: 8:05:00.250 gives 29,100,000 +
  // 250 = 29,100,250.
  EXPECT_EQ(Native<int32_t>("T"), (8 * 3600 + 5 * 60) * 1000 + 250);
  EXPECT_EQ(F("T").AsString(), "8:05:00");

  F("DT").SetAsDateTime(EncodeDate(2000, 1, 1) + 0.5);
  // The date-time native form is milliseconds: the day number times MSecsPerDay, plus 43,200,000
  // for half a day (12:00).
  EXPECT_EQ(Native<double>("DT"), 730120.0 * MSecsPerDay + 43200000.0);
  EXPECT_EQ(F("DT").AsString(), "1.1.2000 12:00:00");
  // Text without a time part is read as midnight, and midnight is then shown without a time.
  F("DT").SetAsString("24.12.2013");
  EXPECT_EQ(F("DT").AsDateTime(), EncodeDate(2013, 12, 24));
  EXPECT_EQ(F("DT").AsString(), "24.12.2013");
}

TEST(TDateTimeNativeTest, RoundTripsIncludingDaysBefore1899) {
  // Negative values (times before day zero) must survive the round trip too; half a millisecond is
  // the allowed error.
  for (TDateTime value : {0.0, 1.5, 41435.25, -1.25, -693593.0, 2958465.99998843})
    EXPECT_NEAR(NativeMSecsToDateTime(DateTimeToNativeMSecs(value)), value, 0.5 / MSecsPerDay) << value;
  // TDateTime day zero maps to day number DateDelta, so the next day number maps back to 1.0.
  EXPECT_EQ(DateTimeToDayNumber(0), DateDelta);
  EXPECT_EQ(DayNumberToDateTime(DateDelta + 1), 1.0);
}

TEST_F(TFieldsTest, NumbersReadAndWriteTextByTheCzechSettings) {
  F("I").SetAsString("42");
  EXPECT_EQ(F("I").AsInteger(), 42);
  EXPECT_EQ(F("I").AsFloat(), 42.0);
  F("F").SetAsFloat(1.5);
  // Floats use a decimal comma both when written as text and when read from it.
  EXPECT_EQ(F("F").AsString(), "1,5");
  F("F").SetAsString("2,25");
  EXPECT_EQ(F("F").AsFloat(), 2.25);
  // AsInteger of 2.25 gives 2.
  EXPECT_EQ(F("F").AsInteger(), 2);
  F("C").SetAsCurrency(1234.5);
  // Text gives the bare value for editing, while DisplayText adds two decimals and the currency
  // symbol.
  EXPECT_EQ(F("C").Text(), "1234,5");
  EXPECT_NE(F("C").DisplayText().find("234,50"), std::string::npos);
  EXPECT_NE(F("C").DisplayText().find("Kč"), std::string::npos);
  F("L").SetAsLargeInt(int64_t{1} << 40);
  EXPECT_EQ(F("L").AsString(), "1099511627776");
}

TEST_F(TFieldsTest, BadTextAndValuesOutOfRangeAreRefused) {
  // Each call must raise exactly the given database error text; a write that is refused stores
  // nothing.
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { F("I").SetAsString("12a"); }, "'12a' is not a valid integer value for field 'I'"},
      {[&] { F("F").SetAsString("1.2.3"); }, "'1.2.3' is not a valid floating point value for field 'F'"},
      {[&] { F("B").SetAsString("maybe"); }, "'maybe' is not a valid boolean value for field 'B'"},
      {[&] { F("G").SetAsString("{123}"); }, "'{123}' is not a valid GUID value for field 'G'"},
      {[&] { F("SI").SetAsInteger(40000); },
       "40000 is not a valid value for field 'SI'. The allowed range is -32768 to 32767"},
      {[&] { F("I").AsDateTime(); }, "Cannot access field 'I' as type DateTime"},
      {[&] { F("D").SetAsBoolean(true); }, "Cannot access field 'D' as type Boolean"},
  };
  for (const auto& [call, text] : cases) EXPECT_EQ(DatabaseErrorOf(call), text);
  // None of the refused writes left a value in 'I'.
  EXPECT_TRUE(F("I").IsNull());
}

TEST_F(TFieldsTest, TextIsCutAtACharacterBoundaryAndEmptyTextIsNoValue) {
  F("S").SetAsString("Mléko!");  // 'é' takes two of the five bytes
  // The field holds 5 bytes, so the 'o' would be a sixth byte; the cut falls before it rather than
  // inside a character.
  EXPECT_EQ(F("S").AsString(), "Mlék");
  F("S").SetAsString("");
  // Writing empty text clears the value instead of storing an empty string.
  EXPECT_TRUE(F("S").IsNull());
  EXPECT_TRUE(F("S").AsVariant().IsNull());
  F("W").SetAsString("Žluťoučký kůň");
  // W holds 10 UTF-16 units, so "Žluťoučký " with its trailing space fills it exactly.
  EXPECT_EQ(F("W").AsWideString(), u"Žluťoučký ");
  EXPECT_EQ(F("W").AsVariant(), TVariant::OleStr(u"Žluťoučký "));
}

TEST_F(TFieldsTest, BooleanTextAndVariants) {
  F("B").SetAsString("t");
  EXPECT_TRUE(F("B").AsBoolean());
  EXPECT_EQ(F("B").AsString(), "True");
  F("B").SetAsString("FALSE");
  EXPECT_EQ(F("B").AsString(), "False");

  // The 64-bit variant is stored in the 32-bit integer field and reads back as varInteger.
  F("I").SetAsVariant(TVariant(int64_t{7}));
  F("D").SetAsVariant(TVariant::Date(EncodeDate(2013, 6, 10)));
  F("S").SetAsVariant(TVariant("abc"));
  const std::vector<std::pair<const char*, TVarType>> types = {
      {"I", varInteger}, {"SI", varNull}, {"D", varDate}, {"S", varString}, {"B", varBoolean}, {"L", varNull}};
  for (const auto& [name, type] : types) EXPECT_EQ(F(name).AsVariant().VarType(), type) << name;
  F("I").SetAsVariant(TVariant::Null());
  EXPECT_TRUE(F("I").IsNull());
}

TEST_F(TFieldsTest, MemoContentsGoThroughStreamsAndSurviveThePost) {
  int changes = 0;
  F("M").OnChange = [&](TField&) { ++changes; };
  // Without contents a memo shows "(Memo)"; with contents it shows "(MEMO)".
  EXPECT_EQ(F("M").DisplayText(), "(Memo)");
  F("M").SetAsString(std::string(10000, 'x'));
  // One OnChange per SetAsString, however long the text.
  EXPECT_EQ(changes, 1);
  F("WM").SetAsString("Příliš žluťoučký");
  F("S").SetAsString("a");
  Table.Post();
  EXPECT_EQ(F("M").AsString().size(), 10000u);
  EXPECT_EQ(F("M").DisplayText(), "(MEMO)");
  EXPECT_EQ(static_cast<TBlobField&>(F("M")).BlobSize(), 10000);
  EXPECT_EQ(F("WM").AsWideString(), u"Příliš žluťoučký");
  // After Post the dataset is in browse mode, so a write is refused.
  EXPECT_EQ(DatabaseErrorOf([&] { F("M").SetAsString("y"); }), "Dataset not in edit or insert mode");

  Table.Edit();
  Table.CreateBlobStream(F("M"), bmReadWrite);  // released without a change
  // Opening for read-write and releasing without writing leaves the record unmodified.
  EXPECT_FALSE(Table.Modified());
  Table.CreateBlobStream(F("M"), bmWrite);  // opening for writing empties the contents
  EXPECT_TRUE(Table.Modified());
  EXPECT_TRUE(F("M").IsNull());
  Table.Cancel();
  // Cancel drops the emptied buffer and the posted 10,000 characters are back.
  EXPECT_EQ(F("M").AsString().size(), 10000u);
}

TEST_F(TFieldsTest, BytesKeepTheirSize) {
  F("Y").SetAsString(std::string("\x01\x00\x02", 3));
  // A 3-byte value in a 4-byte field is padded with a zero byte.
  EXPECT_EQ(F("Y").AsString(), std::string("\x01\x00\x02\x00", 4));
}

TEST_F(TFieldsTest, OnValidateSeesTheNewValueAndCanRefuseIt) {
  F("I").SetAsInteger(1);
  std::vector<int> seen;
  F("I").OnValidate = [&](TField& field) {
    seen.push_back(field.AsInteger());
    if (field.AsInteger() < 0) throw EDatabaseError("Počet nesmí být záporný");
  };
  std::vector<std::string> order;
  F("I").OnChange = [&](TField& field) { order.push_back("change " + field.AsString()); };
  F("I").SetAsInteger(5);
  EXPECT_EQ(DatabaseErrorOf([&] { F("I").SetAsInteger(-1); }), "Počet nesmí být záporný");
  EXPECT_EQ(F("I").AsInteger(), 5);
  // The handler ran for both 5 and -1, each time reading the value about to be written.
  EXPECT_EQ(seen, (std::vector<int>{5, -1}));
  // Only the accepted value reached OnChange; the refused -1 left 5 in place.
  EXPECT_EQ(order, (std::vector<std::string>{"change 5"}));
}

// Receipts with a calculated "Celkem" (pieces x price) and a lookup "Kategorie" from a
// second table.
class TCalculatedFieldsTest : public TReceiptTest {
 protected:
  // The categories, the fields and OnCalcFields are all set up before the base SetUp runs.
  void SetUp() override {
    Categories.FieldDefs().Add("EAN", ftString, 13);
    Categories.FieldDefs().Add("Kategorie", ftString, 20);
    Categories.Open();
    Categories.AppendRecord({TVariant("8590000000011"), TVariant("Mléčné")});
    Categories.AppendRecord({TVariant("8590000000035"), TVariant("Mléčné tuky")});

    for (const char* name : {"ID", "EAN", "Název", "Počet Ks"}) Table.AddField(MakeDataField(name));
    auto total = std::make_unique<TFloatField>();
    total->SetFieldName("Celkem");
    total->SetFieldKind(fkCalculated);
    Table.AddField(std::move(total));
    auto category = std::make_unique<TStringField>(20);
    category->SetFieldName("Kategorie");
    category->SetFieldKind(fkLookup);
    category->LookupDataSet = &Categories;
    category->KeyFields = "EAN";
    category->LookupKeyFields = "EAN";
    category->LookupResultField = "Kategorie";
    Table.AddField(std::move(category));
    Table.OnCalcFields = [this](TDataSet& t) {
      ++Calculations;
      // Celkem is pieces times a fixed price of 12.5.
      t.FieldByName("Celkem").SetAsFloat(t.FieldByName("Počet Ks").AsInteger() * 12.5);
    };
    TReceiptTest::SetUp();
  }

  std::unique_ptr<TField> MakeDataField(const char* name) {
    std::unique_ptr<TField> field;
    if (std::string(name) == "ID") field = std::make_unique<TAutoIncField>();
    else if (std::string(name) == "Počet Ks") field = std::make_unique<TIntegerField>();
    else field = std::make_unique<TStringField>(std::string(name) == "EAN" ? 13 : 40);
    field->SetFieldName(name);
    return field;
  }

  TMemoryDataSet Categories;
  int Calculations = 0;
};

TEST_F(TCalculatedFieldsTest, CalculatedAndLookupValuesFollowTheRecord) {
  // The six are ID, EAN, Název, Počet Ks, Celkem and Kategorie.
  EXPECT_EQ(Table.FieldCount(), 6);  // persistent fields only: DS and Poznámka have no field
  // 12.5 = 1 piece × 12.5 on the first record, whose EAN finds "Mléčné".
  EXPECT_EQ(Table.FieldByName("Celkem").AsFloat(), 12.5);
  EXPECT_EQ(Table.FieldByName("Kategorie").AsString(), "Mléčné");
  Table.Next();
  EXPECT_EQ(Table.FieldByName("Celkem").AsFloat(), 25.0);
  // The second record's EAN matches no category row, so the lookup has no value.
  EXPECT_TRUE(Table.FieldByName("Kategorie").IsNull());
  // Lookup returns the named result fields of the found record in order: 3 pieces give 37.5, and
  // its EAN finds "Mléčné tuky".
  EXPECT_EQ(Table.Lookup("Název", "Máslo", "Celkem;Kategorie"),
            TVariant::Array({TVariant(37.5), TVariant("Mléčné tuky")}));
  EXPECT_EQ(Name(), "Chléb");  // Lookup does not move
}

TEST_F(TCalculatedFieldsTest, EditingRecalculatesAtEveryChangeWhenAutoCalcFieldsIsOn) {
  Table.Edit();
  Table.FieldByName("Počet Ks").SetAsInteger(4);
  // 4 × 12.5 = 50, recalculated as soon as the field changes.
  EXPECT_EQ(Table.FieldByName("Celkem").AsFloat(), 50.0);
  Table.AutoCalcFields = false;
  Table.FieldByName("Počet Ks").SetAsInteger(6);
  // With AutoCalcFields off the change to 6 does not recalculate, so the old 50 remains.
  EXPECT_EQ(Table.FieldByName("Celkem").AsFloat(), 50.0);
  Table.Post();
  // Post recalculates: 6 × 12.5 = 75.
  EXPECT_EQ(Table.FieldByName("Celkem").AsFloat(), 75.0);
  // Outside edit or insert mode even a calculated field cannot be written.
  EXPECT_EQ(DatabaseErrorOf([&] { Table.FieldByName("Celkem").SetAsFloat(1); }), "Dataset not in edit or insert mode");
}

}  // namespace
