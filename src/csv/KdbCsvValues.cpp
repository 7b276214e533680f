/*
 * Converts engine field values to CSV cells and back, choosing the text form by the field's base
 * type. Writing casts a value to the field's type when needed and turns it into text. Reading
 * first maps NULL and, for the types that keep it so, the empty text to a NULL value, then parses
 * the text by type. The record-buffer functions wrap both directions around GetFieldValue and
 * SetFieldValue and refuse BLOB fields. Every failure about a value is an EKdbCsvError whose
 * message starts with the field's name.
 */
#include "csv/KdbCsvValues.h"

#include <charconv>
#include <limits>

#include "engine/base/KDBValueImage.h"
#include "engine/metadata/KDBFieldValue.h"
#include "platform/locale/AsciiCase.h"
#include "platform/locale/TextCodec.h"
#include "csv/KdbBase64.h"
#include "csv/KdbDateTimeText.h"

namespace {

// Texts shown in an error are cut to this many bytes.
constexpr size_t ShownTextBytes = 60;

// Every field error starts with this prefix, so the message names the field.
std::string FieldPrefix(const TKDBFieldDef& field) { return "field '" + field.FName + "': "; }

// The text is cut at a UTF-8 character boundary, so no character is split. A cut text ends in
// "...".
std::string Shown(std::string_view text) {
  const size_t bytes = Utf8FitBytes(text, ShownTextBytes);
  return "'" + std::string(text.substr(0, bytes)) + (bytes < text.size() ? "...'" : "'");
}

[[noreturn]] void NotAValue(const TKDBFieldDef& field, std::string_view text, const std::string& what) {
  throw EKdbCsvError(FieldPrefix(field) + Shown(text) + " is not " + what);
}

// ---- value to text

template <typename T>
std::string ShortestText(T value) {
  // to_chars without a format gives the shortest text that reads back to the same value: 0.1 is
  // written "0.1".
  char text[64];
  const auto result = std::to_chars(text, text + sizeof text, value);
  return std::string(text, result.ptr);
}

std::string DateTimeCellText(const TKDBFieldDef& field, const std::optional<std::string>& text,
                             const std::string& held) {
  // The date and time formatters return nothing for values they cannot show. "held" then describes
  // the raw value in the message.
  if (!text) throw EKdbCsvError(FieldPrefix(field) + "holds " + held + ", which a CSV date or time cannot show");
  return *text;
}

std::string FloatText(const TKDBVariant& value) {
  // The value is loaded wide, then narrowed back to its stored width, so the shortest text is that
  // of a float or double. A float 0.1 is written "0.1", not its long expansion.
  const long double number = LoadFloat(value.Data(), value.DataType());
  switch (value.DataType()) {
    case bftSingle: return ShortestText(static_cast<float>(number));
    case bftDouble: return ShortestText(static_cast<double>(number));
    default: return ShortestText(number);
  }
}

// A byte-string slot is one byte longer than the field's size; that spare byte is shown only
// when it holds something.
std::string BytesText(const TKDBVariant& value, const TKDBFieldDef& field) {
  std::string_view bytes(static_cast<const char*>(value.Data()), static_cast<size_t>(value.DataSize()));
  while (bytes.size() > static_cast<size_t>(field.FFieldSize) && bytes.back() == '\0') bytes.remove_suffix(1);
  return KdbBase64Encode(bytes);
}

// UTF-16 units of a wide CLOB image, zero units included.
std::u16string WideClobText(const TKDBVariant& value) {
  // DataSize / 2 units are taken, so an odd trailing byte is left out.
  std::u16string text(static_cast<size_t>(value.DataSize() / 2), u'\0');
  for (size_t i = 0; i < text.size(); ++i) text[i] = WideImageUnit(value.Data(), static_cast<int32_t>(i));
  return text;
}

// UTF-8 of a wide text; a lone surrogate has no UTF-8 and would come back as another text.
std::string Utf8Text(const std::u16string& text, const TKDBFieldDef& field) {
  if (!WideFitsAnsi(text))
    throw EKdbCsvError(FieldPrefix(field) + "holds UTF-16 text with a lone surrogate, which UTF-8 cannot show");
  return WideToAnsi(text);
}

std::string ValueText(const TKDBVariant& value, const TKDBFieldDef& field) {
  const void* image = value.Data();
  const int32_t size = value.DataSize();
  const TKDBBaseFieldType type = value.DataType();
  // Integer and float types are handled by family before the switch on the single types.
  if (IsIntegerType(type)) return std::to_string(LoadInteger(image, type));
  if (IsFloatType(type)) return FloatText(value);
  switch (type) {
    case bftChar:
    case bftVarchar: return std::string(AnsiImageText(image, size));
    case bftWideChar:
    case bftWideVarchar: return Utf8Text(WideImageText(image, size), field);
    // CLOB bytes are written as they are, with no conversion or check.
    case bftClob: return std::string(static_cast<const char*>(image), static_cast<size_t>(size));
    case bftWideClob: return Utf8Text(WideClobText(value), field);
    case bftCurrency: return ShortestText(LoadImage<double>(image));
    // Any nonzero stored value is written as true.
    case bftLogical: return LoadImage<int16_t>(image) != 0 ? "true" : "false";
    case bftBytes:
    case bftVarBytes: return BytesText(value, field);
    case bftBlob: return KdbBase64Encode({static_cast<const char*>(image), static_cast<size_t>(size)});
    case bftDate: {
      const auto date = LoadImage<int32_t>(image);
      return DateTimeCellText(field, KdbDateText(date), "day number " + std::to_string(date));
    }
    case bftTime: {
      const auto time = LoadImage<int32_t>(image);
      return DateTimeCellText(field, KdbTimeText(time), std::to_string(time) + " milliseconds");
    }
    case bftDateTime: {
      const auto dateTime = LoadImage<TKDBDateTime>(image);
      return DateTimeCellText(
          field, KdbDateTimeText(dateTime),
          "day number " + std::to_string(dateTime.Date) + " at " + std::to_string(dateTime.Time) + " milliseconds");
    }
    default:
      // Any type not listed here cannot be written and raises an error.
      throw EKdbCsvError(FieldPrefix(field) + "values of type " + BaseFieldTypeName(type) + " cannot be written");
  }
}

// ---- text to value

template <typename T>
void SetImage(TKDBVariant& value, TKDBBaseFieldType type, const T& image) {
  value.SetData(&image, sizeof image, type, true);
}

void SetBytes(TKDBVariant& value, TKDBBaseFieldType type, std::string_view bytes) {
  value.SetData(bytes.data(), static_cast<int32_t>(bytes.size()), type, true);
}

// A number's text without the "+" it may start with; from_chars takes none.
std::string_view WithoutPlus(std::string_view text) {
  // "+5" becomes "5". "+-5" and a lone "+" are left as they are, so from_chars rejects them.
  return text.size() > 1 && text.front() == '+' && text[1] != '-' ? text.substr(1) : text;
}

void ReadInteger(std::string_view text, const TKDBFieldDef& field, TKDBVariant& value) {
  const TKDBBaseFieldType type = field.FBaseFieldType;
  const int32_t size = FixedBaseFieldDataSize(type);
  // Types from bftUnsignedInt8 on count as unsigned.
  const bool isUnsigned = type >= bftUnsignedInt8;
  // For a two-byte signed type, min is -(1 << 15) = -32768 and max is (1 << 15) - 1 = 32767. For
  // two bytes unsigned, max is (1 << 16) - 1 = 65535. Signed 64-bit takes the limits directly,
  // since the shift would overflow.
  const int64_t min = isUnsigned ? 0 : type == bftSignedInt64 ? INT64_MIN : -(int64_t{1} << (8 * size - 1));
  const int64_t max = type == bftSignedInt64 ? INT64_MAX : (int64_t{1} << (8 * size - !isUnsigned)) - 1;
  const std::string_view digits = WithoutPlus(text);
  int64_t number = 0;
  const auto [end, problem] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  // Empty text, trailing characters such as "12a", and out-of-range numbers are rejected. "300"
  // for a one-byte signed field reports the range -128 to 127.
  if (problem != std::errc() || end != digits.data() + digits.size() || number < min || number > max)
    NotAValue(field, text, "a whole number from " + std::to_string(min) + " to " + std::to_string(max));
  int64_t image = 0;
  // The eight-byte image has room for the widest integer. Only size bytes of it are passed on.
  StoreInteger(&image, type, number);
  value.SetData(&image, size, type, true);
}

template <typename T>
T ReadNumber(std::string_view text, const TKDBFieldDef& field) {
  const std::string_view number = WithoutPlus(text);
  T result{};
  const auto [end, problem] = std::from_chars(number.data(), number.data() + number.size(), result);
  if (problem != std::errc() || end != number.data() + number.size())
    NotAValue(
        field, text,
        "a number (with a decimal point) that a " + AdvancedFieldTypeName(field.FAdvancedFieldType) + " field holds");
  return result;
}

void ReadFloat(std::string_view text, const TKDBFieldDef& field, TKDBVariant& value) {
  // The buffer is sized for the largest float image and zeroed. Only the type's own size is
  // stored.
  uint8_t image[KDBExtendedImageSize] = {};
  switch (field.FBaseFieldType) {
    case bftSingle: StoreImage(image, ReadNumber<float>(text, field)); break;
    case bftDouble: StoreImage(image, ReadNumber<double>(text, field)); break;
    // Any float type other than single or double is stored as extended.
    default: StoreExtended(image, ReadNumber<long double>(text, field)); break;
  }
  value.SetData(image, FixedBaseFieldDataSize(field.FBaseFieldType), field.FBaseFieldType, true);
}

void ReadLogical(std::string_view text, const TKDBFieldDef& field, TKDBVariant& value) {
  // "true" and "false" in any ASCII case, or "1" and "0", are accepted. Anything else, such as
  // "yes", is rejected.
  const bool isTrue = SameTextIgnoringAsciiCase(text, "true") || text == "1";
  if (!isTrue && !SameTextIgnoringAsciiCase(text, "false") && text != "0") NotAValue(field, text, "true or false");
  SetImage(value, bftLogical, isTrue ? KDBLogicalTrue : int16_t{0});
}

template <typename T>
T Parsed(const std::optional<T>& parsed, std::string_view text, const TKDBFieldDef& field, const char* form) {
  if (!parsed) NotAValue(field, text, form);
  return *parsed;
}

void CheckNoZero(std::string_view text, const TKDBFieldDef& field) {
  if (text.find('\0') != std::string_view::npos)
    throw EKdbCsvError(FieldPrefix(field) + "a text with a zero character cannot be stored");
}

void CheckFits(size_t length, const TKDBFieldDef& field, const char* unit) {
  if (length > static_cast<size_t>(field.FFieldSize))
    throw EKdbCsvError(FieldPrefix(field) + "the text of " + std::to_string(length) + " " + unit +
                       " is longer than the field's " + std::to_string(field.FFieldSize));
}

void ReadAnsiText(std::string_view text, const TKDBFieldDef& field, TKDBVariant& value) {
  // The text is checked before it is copied. The stored size counts the terminating zero.
  KdbCheckTextFits(text, field);
  std::string image(text);
  value.SetData(image.c_str(), static_cast<int32_t>(image.size() + 1), field.FBaseFieldType, true);
}

// Wide texts are kept as UTF-16: a text that is no UTF-8 would change on the way.
std::u16string WideText(std::string_view text, const TKDBFieldDef& field) {
  // Bytes that are not valid UTF-8 change when converted and back, so a failed round trip rejects
  // the text.
  std::u16string wide = AnsiToWide(text);
  if (WideToAnsi(wide) != text) NotAValue(field, text, "UTF-8 text");
  return wide;
}

void ReadWideText(std::string_view text, const TKDBFieldDef& field, TKDBVariant& value) {
  CheckNoZero(text, field);
  const std::u16string wide = WideText(text, field);
  // Length is counted in UTF-16 units, so a character outside the basic plane takes two.
  CheckFits(wide.size(), field, "UTF-16 units");
  // The size in bytes includes the terminating unit: 2 * (n + 1).
  value.SetData(wide.c_str(), static_cast<int32_t>(2 * (wide.size() + 1)), field.FBaseFieldType, true);
}

void ReadWideClob(std::string_view text, const TKDBFieldDef& field, TKDBVariant& value) {
  const std::u16string wide = WideText(text, field);
  // Each UTF-16 unit goes into two bytes, with no terminator and no length check.
  std::string image(2 * wide.size(), '\0');
  for (size_t i = 0; i < wide.size(); ++i) StoreImage(image.data() + 2 * i, wide[i]);
  SetBytes(value, bftWideClob, image);
}

std::string ReadBase64(std::string_view text, const TKDBFieldDef& field) {
  auto bytes = KdbBase64Decode(text);
  if (!bytes) NotAValue(field, text, "base64 (A-Z, a-z, 0-9, +, / in groups of four, = padding)");
  return std::move(*bytes);
}

void ReadBytes(std::string_view text, const TKDBFieldDef& field, TKDBVariant& value) {
  const std::string bytes = ReadBase64(text, field);
  // The decoded length is checked against the field's memory data size.
  if (bytes.size() > static_cast<size_t>(field.FMemoryDataSize))
    throw EKdbCsvError(FieldPrefix(field) + std::to_string(bytes.size()) + " bytes are more than the field's " +
                       std::to_string(field.FFieldSize));
  SetBytes(value, field.FBaseFieldType, bytes);
}

// Empty texts have been taken as NULL before for the types that keep them so.
void ReadValue(std::string_view text, const TKDBFieldDef& field, TKDBVariant& value) {
  const TKDBBaseFieldType type = field.FBaseFieldType;
  if (IsIntegerType(type)) return ReadInteger(text, field, value);
  if (IsFloatType(type)) return ReadFloat(text, field, value);
  switch (type) {
    case bftChar:
    case bftVarchar: return ReadAnsiText(text, field, value);
    case bftWideChar:
    case bftWideVarchar: return ReadWideText(text, field, value);
    case bftClob: return SetBytes(value, bftClob, text);
    case bftWideClob: return ReadWideClob(text, field, value);
    case bftCurrency: return SetImage(value, bftCurrency, ReadNumber<double>(text, field));
    case bftLogical: return ReadLogical(text, field, value);
    case bftBytes:
    case bftVarBytes: return ReadBytes(text, field, value);
    // A BLOB takes the decoded bytes with no size check.
    case bftBlob: return SetBytes(value, bftBlob, ReadBase64(text, field));
    case bftDate: return SetImage(value, bftDate, Parsed(KdbParseDate(text), text, field, "a date YYYY-MM-DD"));
    case bftTime: return SetImage(value, bftTime, Parsed(KdbParseTime(text), text, field, "a time HH:MM:SS[.mmm]"));
    case bftDateTime:
      return SetImage(value, bftDateTime,
                      Parsed(KdbParseDateTime(text), text, field, "a date and time YYYY-MM-DDTHH:MM:SS[.mmm]"));
    default: throw EKdbCsvError(FieldPrefix(field) + "values of type " + BaseFieldTypeName(type) + " cannot be read");
  }
}

// The types whose empty value the engine keeps as NULL.
bool EmptyIsNull(TKDBBaseFieldType type) {
  // Only these types map an empty text to NULL. An empty quoted cell in an integer field still
  // goes to parsing and is rejected.
  return IsStringBaseType(type) || IsBlobBaseType(type) || type == bftBytes || type == bftVarBytes;
}

const TKDBFieldDef& RowField(const TKDBFieldDefs& fieldDefs, int32_t fieldNo) {
  // The definition is dereferenced without a check, so fieldNo must name an existing field.
  const TKDBFieldDef& field = *fieldDefs.GetFieldDef(fieldNo);
  // A row holds only a reference for BLOB fields, so these raise invalid_argument rather than a
  // CSV error.
  if (IsBlobBaseType(field.FBaseFieldType))
    throw std::invalid_argument("the row holds only the reference of BLOB field '" + field.FName + "'");
  return field;
}

}  // namespace

// Only char and wide char types are checked for zero characters and length. Every other type
// passes.
void KdbCheckTextFits(std::string_view text, const TKDBFieldDef& field) {
  switch (field.FBaseFieldType) {
    case bftChar:
    case bftVarchar:
      CheckNoZero(text, field);
      return CheckFits(text.size(), field, "bytes");
    case bftWideChar:
    case bftWideVarchar:
      CheckNoZero(text, field);
      return CheckFits(WideText(text, field).size(), field, "UTF-16 units");
    default: return;
  }
}

TKdbCsvCell KdbValueToCsvCell(const TKDBVariant& value, const TKDBFieldDef& field) {
  if (value.IsNull()) return std::nullopt;
  // A value already of the field's type is written directly. Otherwise a copy is cast to that type
  // first, and the caller's value is left unchanged.
  if (value.DataType() == field.FBaseFieldType) return ValueText(value, field);
  TKDBVariant converted;
  converted.Assign(value, true);
  converted.Cast(field.FBaseFieldType);
  return ValueText(converted, field);
}

void KdbCsvCellToValue(const TKdbCsvCell& cell, const TKDBFieldDef& field, TKDBVariant& value) {
  // A NULL cell, or an empty text for a type that keeps it as NULL, clears the value to NULL of
  // the field's type.
  if (!cell || (cell->empty() && EmptyIsNull(field.FBaseFieldType))) return value.Clear(field.FBaseFieldType);
  ReadValue(*cell, field, value);
}

TKdbCsvCell KdbFieldToCsvCell(const TKDBFieldDefs& fieldDefs, int32_t fieldNo, const uint8_t* recordBuffer) {
  const TKDBFieldDef& field = RowField(fieldDefs, fieldNo);
  TKDBVariant value;
  // The value is read from the record buffer before it is converted to a cell.
  GetFieldValue(value, fieldDefs, fieldDefs, fieldNo, true, recordBuffer);
  return KdbValueToCsvCell(value, field);
}

void KdbCsvCellToField(const TKdbCsvCell& cell, const TKDBFieldDefs& fieldDefs, int32_t fieldNo,
                       uint8_t* recordBuffer) {
  const TKDBFieldDef& field = RowField(fieldDefs, fieldNo);
  TKDBVariant value;
  KdbCsvCellToValue(cell, field, value);
  // The parsed value is stored into the record buffer only after parsing succeeded, so a rejected
  // cell leaves the buffer unchanged.
  SetFieldValue(value, fieldDefs, fieldDefs, fieldNo, true, recordBuffer);
}
