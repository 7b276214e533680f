/*
 * Converts a value image from one base type to another. Convert classifies the source by KindOf
 * and reads its value. One From function per source class then picks a write by the target's class
 * through TImageWriter, which formats the result into the caller's string by the target's image
 * rules; a false return means the pair has no rule. ConvertValueImage turns a false into 30052,
 * and any exception from parsing or range checks into 30051 with the target cleared.
 * ConvertValueBuffer runs the same conversion and copies the result into a block from the memory
 * manager.
 */
#include "engine/base/KDBValueConvert.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "engine/base/KDBException.h"
#include "engine/base/KDBIsoDates.h"
#include "engine/base/KDBMemoryManager.h"
#include "engine/base/KDBRegionalDates.h"
#include "engine/base/KDBValueImage.h"
#include "platform/locale/AsciiCase.h"
#include "platform/locale/DateTimeText.h"
#include "platform/locale/NumberText.h"
#include "platform/locale/TextCodec.h"

namespace {

// The classes of base types the conversion rules are written for.
enum class TKind { None, AnsiText, WideText, Blob, Bytes, Integer, Float, Currency, Date, Time, DateTime, Logical };

// Every integer width lands in the default and is sorted out by IsIntegerType. Any other unlisted
// type gives None, which no From function accepts.
TKind KindOf(TKDBBaseFieldType type) {
  switch (type) {
    case bftChar:
    case bftVarchar:
    case bftClob:
      return TKind::AnsiText;
    case bftWideChar:
    case bftWideVarchar:
    case bftWideClob:
      return TKind::WideText;
    case bftBlob:
      return TKind::Blob;
    case bftBytes:
    case bftVarBytes:
      return TKind::Bytes;
    case bftSingle:
    case bftDouble:
    case bftExtended:
      return TKind::Float;
    case bftCurrency:
      return TKind::Currency;
    case bftDate:
      return TKind::Date;
    case bftTime:
      return TKind::Time;
    case bftDateTime:
      return TKind::DateTime;
    case bftLogical:
      return TKind::Logical;
    default:
      return IsIntegerType(type) ? TKind::Integer : TKind::None;
  }
}

// Writes a value into the image of the target type. Texts get the image rules of their type:
// ANSI and wide strings with a terminator, CLOBs without, a BLOB the text with its terminator.
class TImageWriter {
 public:
  // The writer keeps a reference to the target string, so that string must outlive it. Each write
  // replaces the whole image.
  TImageWriter(TKDBBaseFieldType type, std::string& image) : FType(type), FKind(KindOf(type)), FImage(image) {}

  TKDBBaseFieldType Type() const { return FType; }
  TKind Kind() const { return FKind; }

  // An 8-bit text aimed at a wide target is widened first. Otherwise the bytes are stored with one
  // zero terminator unless the target is a CLOB, so "ab" becomes three bytes for VARCHAR or BLOB
  // and two for CLOB.
  void Text(std::string_view text) {
    if (FKind == TKind::WideText) return Wide(AnsiToWide(text));
    FImage.assign(text);
    if (FType != bftClob) FImage.push_back('\0');
  }
  // Each UTF-16 unit takes two bytes and the terminator two zero bytes, left off only for a wide
  // CLOB. An ANSI target narrows the text and follows the rules of Text instead.
  void Wide(std::u16string_view text) {
    if (FKind == TKind::AnsiText) return Text(WideToAnsi(text));
    FImage.assign(reinterpret_cast<const char*>(text.data()), text.size() * 2);
    if (FType != bftWideClob) FImage.append(2, '\0');
  }
  void Integer(int64_t value) { StoreInteger(Fixed(), FType, value); }
  void Float(long double value) { StoreFloat(Fixed(), FType, value); }
  void Currency(double value) { StoreImage(Fixed(), value); }
  void Date(int32_t value) { StoreImage(Fixed(), value); }
  void Time(int32_t value) { StoreImage(Fixed(), value); }
  void DateTime(TKDBDateTime value) { StoreImage(Fixed(), value); }
  // True is stored as KDBLogicalTrue, and readers here treat any nonzero image as true.
  void Logical(bool value) { StoreImage(Fixed(), value ? KDBLogicalTrue : int16_t{0}); }
  void Copy(const void* image, int32_t size) { FImage.assign(static_cast<const char*>(image), static_cast<size_t>(size)); }

 private:
  char* Fixed() {
    // The image is resized to the type's fixed size and zeroed, so a shorter store leaves no bytes
    // of an earlier value.
    FImage.assign(static_cast<size_t>(FixedBaseFieldDataSize(FType)), '\0');
    return FImage.data();
  }

  TKDBBaseFieldType FType;
  TKind FKind;
  std::string& FImage;
};

// ---- reading texts

int64_t TextToInt64(std::string_view text) {
  // Leading spaces and one '+' are dropped. Trailing text, an empty rest or an out-of-range number
  // fails, so "  +42" gives 42 and "42 " throws.
  std::string_view digits = text;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
  int64_t value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return value;
}

int32_t TextToInt32(std::string_view text) {
  // Every integer target but SignedInt64 reads through this, so "3000000000" fails here even for
  // an unsigned 32-bit target.
  const int64_t value = TextToInt64(text);
  if (value < INT32_MIN || value > INT32_MAX)
    throw EConvertError("'" + std::string(text) + "' is not a valid integer value");
  return static_cast<int32_t>(value);
}

// A floating number is read with "." as the decimal separator whatever the regional settings.
long double TextToFloat(std::string_view text) {
  // Only a copy of the global settings is changed, so the user's own decimal separator stays as it
  // was.
  TFormatSettings settings = FormatSettings();
  settings.DecimalSeparator = ".";
  return StrToFloat(text, settings);
}

TDateTime TextToDate(std::string_view text, bool isoForms) {
  TDateTime value;
  // ISO date-time is tried before ISO date. The regional reading runs only when neither matches or
  // when isoForms is false.
  if (isoForms && (TryParseIsoDateTime(text, value) || TryParseIsoDate(text, value))) return value;
  return RegionalTextToDate(text);
}

TDateTime TextToTime(std::string_view text, bool isoForms) {
  TDateTime value;
  if (isoForms && TryParseIsoTime(text, value)) return value;
  return StrToTime(text);
}

TDateTime TextToDateTime(std::string_view text, bool isoForms) {
  TDateTime value;
  if (isoForms && (TryParseIsoDateTime(text, value) || TryParseIsoDate(text, value))) return value;
  return RegionalTextToDateTime(text);
}

bool IsTrueText(std::string_view text) {
  // Only "1" and "true" in any ASCII case are true. Every other text, "0" or junk included, is
  // false without an error.
  return text == "1" || SameTextIgnoringAsciiCase(text, "TRUE");
}

// ---- numbers

int64_t TruncToInt64(long double value) {
  const long double whole = std::trunc(value);
  // The range test is negated so that a NaN fails too. 2.9 gives 2 and -2.9 gives -2.
  if (!(whole >= -0x1p63L && whole < 0x1p63L)) throw EConvertError("Invalid floating point operation");
  return static_cast<int64_t>(whole);
}

// 1.23456 becomes 12345.6, rounds to 12346 and returns 1.2346.
double RoundTo4Decimals(double value) { return std::round(value * 10000.0) / 10000.0; }

// ---- one function per source class; each answers false for a target it has no rule for

bool FromAnsiText(std::string_view text, bool isoForms, TImageWriter& w) {
  switch (w.Kind()) {
    case TKind::AnsiText:
    case TKind::WideText:
    case TKind::Blob: w.Text(text); return true;
    // Only a SignedInt64 target reads the full 64-bit range; every other integer target is limited
    // to 32 bits first.
    case TKind::Integer: w.Integer(w.Type() == bftSignedInt64 ? TextToInt64(text) : TextToInt32(text)); return true;
    case TKind::Float: w.Float(TextToFloat(text)); return true;
    case TKind::Currency: w.Currency(StrToCurr(text)); return true;
    // 8-bit texts other than CLOBs pass isoForms as true, while CLOBs and wide texts are read in
    // the regional forms only.
    case TKind::Date: w.Date(DateTimeToKDBDate(TextToDate(text, isoForms))); return true;
    case TKind::Time: w.Time(DateTimeToKDBTime(TextToTime(text, isoForms))); return true;
    case TKind::DateTime: w.DateTime(DateTimeToKDBDateTime(TextToDateTime(text, isoForms))); return true;
    case TKind::Logical: w.Logical(IsTrueText(text)); return true;
    default: return false;
  }
}

// A wide text keeps its image in a BLOB, and is read by the regional forms only.
bool FromWideText(const std::u16string& text, TImageWriter& w) {
  // Text-like and BLOB targets keep the UTF-16 text. Others narrow it and read it as 8-bit text
  // without the ISO forms, which is why a wide ISO date fails.
  switch (w.Kind()) {
    case TKind::AnsiText:
    case TKind::WideText:
    case TKind::Blob: w.Wide(text); return true;
    default: return FromAnsiText(WideToAnsi(text), false, w);
  }
}

bool FromInteger(int64_t value, TImageWriter& w) {
  switch (w.Kind()) {
    case TKind::AnsiText:
    case TKind::WideText: w.Text(std::to_string(value)); return true;
    case TKind::Integer: w.Integer(value); return true;
    case TKind::Float: w.Float(static_cast<long double>(value)); return true;
    case TKind::Currency: w.Currency(static_cast<double>(value)); return true;
    case TKind::Date: w.Date(static_cast<int32_t>(value)); return true;
    case TKind::Time: w.Time(static_cast<int32_t>(value)); return true;
    case TKind::DateTime: w.DateTime({static_cast<int32_t>(value), 0}); return true;
    case TKind::Logical: w.Logical(value != 0); return true;
    default: return false;
  }
}

bool FromFloat(long double value, TKDBBaseFieldType sourceType, TImageWriter& w) {
  switch (w.Kind()) {
    case TKind::AnsiText:
    case TKind::WideText:
      // An extended source keeps its long double precision in the text, while single and double
      // are formatted as double.
      w.Text(sourceType == bftExtended ? FloatToStr(value) : FloatToStr(static_cast<double>(value)));
      return true;
    // The fraction is cut toward zero, so 2.9 stores 2, and a value outside 64 bits throws.
    case TKind::Integer: w.Integer(TruncToInt64(value)); return true;
    case TKind::Float: w.Float(value); return true;
    case TKind::Currency: w.Currency(static_cast<double>(value)); return true;
    case TKind::Date: w.Date(static_cast<int32_t>(TruncToInt64(value))); return true;
    case TKind::Time: w.Time(static_cast<int32_t>(TruncToInt64(value) % MSecsPerDay)); return true;
    case TKind::DateTime: {
      const int64_t days = TruncToInt64(value);
      // The whole part is the day and the fraction becomes milliseconds: 10.5 gives day 10 and
      // half of MSecsPerDay.
      const long double fraction = value - std::trunc(value);
      w.DateTime({static_cast<int32_t>(days), static_cast<int32_t>(TruncToInt64(fraction * MSecsPerDay))});
      return true;
    }
    case TKind::Logical: w.Logical(value != 0); return true;
    default: return false;
  }
}

bool FromCurrency(double value, TImageWriter& w) {
  switch (w.Kind()) {
    case TKind::AnsiText:
    // The value is rounded to four decimals before CurrToStr formats it.
    case TKind::WideText: w.Text(CurrToStr(RoundTo4Decimals(value))); return true;
    case TKind::Integer: w.Integer(TruncToInt64(value)); return true;
    case TKind::Float: w.Float(value); return true;
    case TKind::Logical: w.Logical(value != 0); return true;
    // Currency has no rule for date, time or date-time targets, so those pairs give 30052.
    default: return false;
  }
}

bool FromDate(int32_t date, TImageWriter& w) {
  switch (w.Kind()) {
    case TKind::AnsiText:
    // The null date becomes an empty text rather than a formatted date.
    case TKind::WideText: w.Text(date == KDBNullDate ? std::string() : DateToStr(KDBDateToDateTime(date))); return true;
    case TKind::Integer:
    case TKind::Float:
    // Numeric targets take the day number itself through FromInteger.
    case TKind::Currency: return FromInteger(date, w);
    case TKind::Time: w.Time(date % MSecsPerDay); return true;
    case TKind::DateTime: w.DateTime({date, 0}); return true;
    case TKind::Logical: w.Logical(date != KDBNullDate); return true;
    default: return false;
  }
}

bool FromTime(int32_t time, TImageWriter& w) {
  switch (w.Kind()) {
    case TKind::AnsiText:
    // A time of 0 writes an empty text.
    case TKind::WideText: w.Text(time == 0 ? std::string() : TimeToStr(KDBTimeToDateTime(time))); return true;
    case TKind::Integer:
    case TKind::Float:
    case TKind::Currency: return FromInteger(time, w);
    case TKind::Date: w.Date(time); return true;
    case TKind::DateTime: w.DateTime({KDBNullDate, time}); return true;
    case TKind::Logical: w.Logical(time != 0); return true;
    default: return false;
  }
}

// A date-time without a date (one made from a time) is written as its time alone.
std::string DateTimeText(TKDBDateTime value) {
  // A null date with a time of 0 gives an empty text.
  if (value.Date == KDBNullDate) return value.Time == 0 ? std::string() : TimeToStr(KDBTimeToDateTime(value.Time));
  return DateTimeToStr(KDBDateTimeToDateTime(value));
}

bool FromDateTime(TKDBDateTime value, TImageWriter& w) {
  // A null date counts as 0 days, so a time alone becomes a fraction below one. The integer target
  // takes the date field unchanged.
  const double days = value.Date == KDBNullDate ? 0.0 : static_cast<double>(value.Date);
  const double number = days + static_cast<double>(value.Time) / MSecsPerDay;
  switch (w.Kind()) {
    case TKind::AnsiText:
    case TKind::WideText: w.Text(DateTimeText(value)); return true;
    case TKind::Integer: w.Integer(value.Date); return true;
    case TKind::Date: w.Date(value.Date); return true;
    case TKind::Time: w.Time(value.Time); return true;
    case TKind::Float: w.Float(number); return true;
    case TKind::Currency: w.Currency(RoundTo4Decimals(number)); return true;
    case TKind::Logical: w.Logical(value.Date != KDBNullDate || value.Time != 0); return true;
    default: return false;
  }
}

bool FromLogical(bool value, TImageWriter& w) {
  switch (w.Kind()) {
    case TKind::AnsiText:
    // Logical writes only text and numbers; any other target class gives false.
    case TKind::WideText: w.Text(value ? "True" : "False"); return true;
    case TKind::Integer: w.Integer(value ? 1 : 0); return true;
    case TKind::Float: w.Float(value ? 1.0L : 0.0L); return true;
    default: return false;
  }
}

bool Convert(const void* source, int32_t size, TKDBBaseFieldType sourceType, TImageWriter& w) {
  const TKind kind = KindOf(sourceType);
  // The same type is a copy; for texts the writer rebuilds the image by the image rules.
  if (sourceType == w.Type() && (kind == TKind::Blob || kind == TKind::Bytes || FixedBaseFieldDataSize(sourceType) > 0)) {
    // A fixed type copies its own size and ignores sourceSize; only BLOB and bytes use the size
    // given.
    w.Copy(source, FixedBaseFieldDataSize(sourceType) > 0 ? FixedBaseFieldDataSize(sourceType) : size);
    return true;
  }
  switch (kind) {
    case TKind::AnsiText:
      // A CLOB image has no terminator: its size is its length.
      if (sourceType == bftClob && size >= 0)
        return FromAnsiText({static_cast<const char*>(source), static_cast<size_t>(size)}, false, w);
      return FromAnsiText(AnsiImageText(source, size), sourceType != bftClob, w);
    case TKind::WideText: return FromWideText(WideImageText(source, size), w);
    case TKind::Integer: return FromInteger(LoadInteger(source, sourceType), w);
    case TKind::Float: return FromFloat(LoadFloat(source, sourceType), sourceType, w);
    case TKind::Currency: return FromCurrency(LoadImage<double>(source), w);
    case TKind::Date: return FromDate(LoadImage<int32_t>(source), w);
    case TKind::Time: return FromTime(LoadImage<int32_t>(source), w);
    case TKind::DateTime: return FromDateTime(LoadImage<TKDBDateTime>(source), w);
    case TKind::Logical: return FromLogical(LoadImage<int16_t>(source) != 0, w);
    default: return false;
  }
}

}  // namespace

void ConvertValueImage(const void* source, int32_t sourceSize, TKDBBaseFieldType sourceType,
                       TKDBBaseFieldType targetType, std::string& target) {
  TImageWriter writer(targetType, target);
  bool converted = false;
  try {
    converted = Convert(source, sourceSize, sourceType, writer);
  } catch (const std::exception&) {
    // The target may hold a partial image when the throw comes, so it is emptied before the error
    // is raised.
    target.clear();
    throw EKDBException(KDBErrCastFailed, {BaseFieldTypeName(sourceType), BaseFieldTypeName(targetType)});
  }
  // A pair with no rule gives 30052, and unlike the failure path the target is not cleared.
  if (!converted)
    throw EKDBException(KDBErrNoCast, {BaseFieldTypeName(sourceType), BaseFieldTypeName(targetType)});
}

void* CopyValueImage(const void* image, int32_t size) {
  void* copy = nullptr;
  try {
    // A zero or negative size still asks for one byte, so a block is always returned.
    copy = KDBMemoryManager().GetMem(size > 0 ? size : 1);
  } catch (const std::exception&) {
    throw EKDBException(KDBErrCannotCopyData);
  }
  // Nothing is copied for an empty image, so the block's one byte is left as the allocator gave
  // it.
  if (size > 0) std::memcpy(copy, image, static_cast<size_t>(size));
  return copy;
}

void* ConvertValueBuffer(const void* source, int32_t sourceSize, TKDBBaseFieldType sourceType,
                         TKDBBaseFieldType targetType, int32_t& targetSize) {
  std::string image;
  ConvertValueImage(source, sourceSize, sourceType, targetType, image);
  void* result = CopyValueImage(image.data(), static_cast<int32_t>(image.size()));
  // targetSize is set only after the copy succeeds, so on an error it keeps its old value.
  targetSize = static_cast<int32_t>(image.size());
  return result;
}
