/*
 * TKDBVariant keeps one image together with its type, size, null flag and link flag. Owned images
 * come from the memory manager, while linked images are borrowed and never written or freed. Typed
 * setters all go through Store, which reuses an owned non-text image of the same type in place or
 * else converts the value into the variant's current type. Typed getters go through ImageAs, which
 * hands out the variant's own image when the type matches and otherwise a converted copy held in
 * the caller's string. Cast and SetDataType convert in place through ConvertValueBuffer, and
 * StoreOwnImage adopts the result.
 */
#include "engine/base/KDBVariant.h"

#include <cstring>

#include "engine/base/KDBException.h"
#include "engine/base/KDBMemoryManager.h"
#include "engine/base/KDBValueImage.h"
#include "platform/locale/TextCodec.h"

// A new variant is NULL with no image, so IsNull holds until a setter stores a value.
TKDBVariant::TKDBVariant(TKDBBaseFieldType dataType) : FDataType(dataType) {}

TKDBVariant::~TKDBVariant() { ReleaseImage(); }

// ---- life cycle and raw access

void TKDBVariant::ReleaseImage() {
  // A linked image belongs to someone else and is only forgotten, never freed.
  if (FPData && !FIsDataLinked) KDBMemoryManager().FreeAndNillMem(FPData);
  FPData = nullptr;
  FDataSize = 0;
  FIsDataLinked = false;
  // After a release the variant is always NULL, owns nothing and is unlinked.
  FIsNull = true;
}

// Copies a borrowed image into owned memory before anything writes or reallocates it. It does
// nothing when there is no image or the image is already owned.
void TKDBVariant::MakeImageOwn() {
  if (!FPData || !FIsDataLinked) return;
  FPData = CopyValueImage(FPData, FDataSize);
  FIsDataLinked = false;
}

void TKDBVariant::Clear(TKDBBaseFieldType dataType) {
  ReleaseImage();
  FDataType = dataType;
}

// The image stays in place: a later setter of the same non-text type copies into it through Store,
// and IsNull reads only the flag.
void TKDBVariant::SetNull() { FIsNull = true; }

void TKDBVariant::SetDataType(TKDBBaseFieldType dataType) {
  if (IsNull()) {
    // An image of the old type must not be read as the new type, so a NULL with a leftover image
    // is cleared.
    if (FPData) Clear(dataType);
    else FDataType = dataType;
    return;
  }
  try {
    Cast(dataType);
  } catch (const std::exception&) {
    // A conversion error is not passed on here: the value becomes NULL of the new type.
    Clear(dataType);
  }
}

void TKDBVariant::Assign(const TKDBVariant& source, bool copyData) {
  // Without this guard, Clear would free the source's own image before the copy.
  if (&source == this) return;
  Clear(source.FDataType);
  if (source.IsNull()) return;
  // A linked image is shared with Source, so Source must keep it alive while this variant uses it.
  FPData = copyData ? CopyValueImage(source.FPData, source.FDataSize) : source.FPData;
  FDataSize = source.FDataSize;
  FIsDataLinked = !copyData;
  FIsNull = false;
}

void TKDBVariant::SetData(const void* buffer, int32_t size, TKDBBaseFieldType dataType, bool copyData) {
  if (copyData) {
    // The owned buffer is reused only when its size matches. A linked buffer is never written, so
    // it is released and replaced by a copy.
    if (!FPData || FIsDataLinked || FDataSize != size) {
      ReleaseImage();
      FPData = CopyValueImage(buffer, size);
    } else if (size > 0) {
      std::memcpy(FPData, buffer, static_cast<size_t>(size));
    }
  } else {
    // An owned image is freed before the variant points at the caller's buffer.
    ReleaseImage();
    // A linked image is only read, never written or freed.
    FPData = const_cast<void*>(buffer);
  }
  FDataType = dataType;
  FDataSize = size;
  FIsNull = false;
  FIsDataLinked = !copyData;
}

bool TKDBVariant::CopyDataToAddress(void* buffer, int32_t maxSize) const {
  if (IsNull()) return false;
  // A MaxSize of -1 means no limit. The size check comes first, so even an empty text raises when
  // the buffer is too small.
  if (maxSize != -1 && maxSize < FDataSize) throw EKDBException(KDBErrBufferSizeExceeded);
  // An image of one byte or less holds at most a terminator, so nothing is copied.
  if (IsStringDataType() && FDataSize <= 1) return false;
  std::memcpy(buffer, FPData, static_cast<size_t>(FDataSize));
  return true;
}

// Takes ownership of Image without copying it; ReleaseImage has already cleared the link flag, so
// the image counts as owned.
void TKDBVariant::StoreOwnImage(TKDBBaseFieldType type, void* image, int32_t size) {
  ReleaseImage();
  FDataType = type;
  FPData = image;
  FDataSize = size;
  FIsNull = false;
}

void TKDBVariant::Cast(TKDBBaseFieldType newDataType) {
  if (FDataType == newDataType) return;
  // A NULL value only takes the new type.
  if (IsNull()) return Clear(newDataType);
  // A CLOB becomes a varchar by growing in place: the 3-byte "abc" becomes the 4-byte "abc\0". The
  // image is made owned first so that a borrowed buffer is never reallocated.
  if (FDataType == bftClob && newDataType == bftVarchar) {
    // The text stays where it is and gets its terminator.
    MakeImageOwn();
    KDBMemoryManager().ReallocMem(FPData, FDataSize + 1);
    static_cast<char*>(FPData)[FDataSize] = '\0';
    ++FDataSize;
    FDataType = bftVarchar;
    return;
  }
  int32_t size = 0;
  // The conversion runs before the old image is released, so when it throws the variant keeps its
  // value and type.
  void* image = ConvertValueBuffer(FPData, FDataSize, FDataType, newDataType, size);
  StoreOwnImage(newDataType, image, size);
}

void TKDBVariant::TryToReduceWideStringToAnsiString() {
  if (!IsWideStringDataType()) return;
  const std::u16string text = AsWideString();
  // Texts that do not fit 8-bit text are left wide.
  if (!WideFitsAnsi(text)) return;
  const std::string ansi = WideToAnsi(text);
  // Clear sets the type to bftVarchar, so the setter below stores the text without converting it;
  // an empty text ends up NULL.
  Clear(bftVarchar);
  SetAsAnsiString(ansi);
}

int32_t TKDBVariant::StrLen() const {
  if (IsNull() || !IsStringDataType()) return -1;
  // Bytes are halved and the zero unit is subtracted: 10 bytes give 4 units.
  if (IsWideStringDataType()) return FDataSize < 2 ? 0 : FDataSize / 2 - 1;
  if (FDataSize < 1) return 0;
  // 8-bit texts are UTF-8: a person counts characters, not bytes.
  return static_cast<int32_t>(Utf8Length({static_cast<const char*>(FPData), static_cast<size_t>(FDataSize - 1)}));
}

// ---- typed setters and getters

// A setter stores a value of its own type T. A variant that already has another type keeps
// it and takes the value converted; a string is never reused in place.
void TKDBVariant::Store(TKDBBaseFieldType type, const void* image, int32_t size, bool emptyText) {
  // The in-place copy assumes the same fixed slot size. Texts vary in length, so they always take
  // the path below.
  if (FDataType == type && FPData && !FIsDataLinked && !IsStringBaseType(type)) {
    std::memcpy(FPData, image, static_cast<size_t>(size));
    FIsNull = false;
    return;
  }
  ReleaseImage();
  // Only an untyped variant adopts the setter's type. A typed one keeps its type, so "12" stored
  // into an INTEGER variant is converted to 12.
  if (FDataType == bftUnknown) FDataType = type;
  // An empty text leaves the variant NULL, with the type already set.
  if (emptyText) return;
  int32_t storedSize = size;
  // When the conversion throws, the old image has already been released, so the variant is left
  // NULL.
  void* stored = FDataType == type ? CopyValueImage(image, size)
                                   : ConvertValueBuffer(image, size, type, FDataType, storedSize);
  StoreOwnImage(FDataType, stored, storedSize);
}

const void* TKDBVariant::ImageAs(TKDBBaseFieldType type, std::string& holder, int32_t& size) const {
  if (IsNull()) throw EKDBException(KDBErrValueIsNull);
  // With a matching type the variant's own image is returned, valid only while the variant stays
  // unchanged.
  if (FDataType == type) {
    size = FDataSize;
    return FPData;
  }
  // The converted bytes live in Holder, and the returned pointer is valid only as long as Holder
  // is.
  ConvertValueImage(FPData, FDataSize, FDataType, type, holder);
  size = static_cast<int32_t>(holder.size());
  return holder.data();
}

const void* TKDBVariant::ImageAs(TKDBBaseFieldType type, std::string& holder) const {
  int32_t size = 0;
  return ImageAs(type, holder, size);
}

template <typename T>
T TKDBVariant::ScalarAs(TKDBBaseFieldType type) const {
  std::string holder;
  // The load goes through memcpy, so an unaligned image or holder is read correctly.
  return LoadImage<T>(ImageAs(type, holder));
}

template <typename T>
void TKDBVariant::StoreScalar(TKDBBaseFieldType type, T value) {
  Store(type, &value, sizeof value);
}

// Each getter and setter pair names its base type. A getter converts from any other type through
// ImageAs, and a setter converts into the variant's own type through Store.
int8_t TKDBVariant::AsShortint() const { return ScalarAs<int8_t>(bftSignedInt8); }
void TKDBVariant::SetAsShortint(int8_t value) { StoreScalar(bftSignedInt8, value); }
int16_t TKDBVariant::AsSmallint() const { return ScalarAs<int16_t>(bftSignedInt16); }
void TKDBVariant::SetAsSmallint(int16_t value) { StoreScalar(bftSignedInt16, value); }
int32_t TKDBVariant::AsInteger() const { return ScalarAs<int32_t>(bftSignedInt32); }
void TKDBVariant::SetAsInteger(int32_t value) { StoreScalar(bftSignedInt32, value); }
int64_t TKDBVariant::AsInt64() const { return ScalarAs<int64_t>(bftSignedInt64); }
void TKDBVariant::SetAsInt64(int64_t value) { StoreScalar(bftSignedInt64, value); }
uint8_t TKDBVariant::AsByte() const { return ScalarAs<uint8_t>(bftUnsignedInt8); }
void TKDBVariant::SetAsByte(uint8_t value) { StoreScalar(bftUnsignedInt8, value); }
uint16_t TKDBVariant::AsWord() const { return ScalarAs<uint16_t>(bftUnsignedInt16); }
void TKDBVariant::SetAsWord(uint16_t value) { StoreScalar(bftUnsignedInt16, value); }
uint32_t TKDBVariant::AsCardinal() const { return ScalarAs<uint32_t>(bftUnsignedInt32); }
void TKDBVariant::SetAsCardinal(uint32_t value) { StoreScalar(bftUnsignedInt32, value); }
float TKDBVariant::AsSingle() const { return ScalarAs<float>(bftSingle); }
void TKDBVariant::SetAsSingle(float value) { StoreScalar(bftSingle, value); }
double TKDBVariant::AsDouble() const { return ScalarAs<double>(bftDouble); }
void TKDBVariant::SetAsDouble(double value) { StoreScalar(bftDouble, value); }
int32_t TKDBVariant::AsKDBDate() const { return ScalarAs<int32_t>(bftDate); }
void TKDBVariant::SetAsKDBDate(int32_t value) { StoreScalar(bftDate, value); }
int32_t TKDBVariant::AsKDBTime() const { return ScalarAs<int32_t>(bftTime); }
void TKDBVariant::SetAsKDBTime(int32_t value) { StoreScalar(bftTime, value); }
TKDBDateTime TKDBVariant::AsKDBDateTime() const { return ScalarAs<TKDBDateTime>(bftDateTime); }
void TKDBVariant::SetAsKDBDateTime(TKDBDateTime value) { StoreScalar(bftDateTime, value); }
// A currency image is a double that holds the amount itself.
double TKDBVariant::AsCurrency() const { return ScalarAs<double>(bftCurrency); }
void TKDBVariant::SetAsCurrency(double value) { StoreScalar(bftCurrency, value); }

long double TKDBVariant::AsExtended() const {
  std::string holder;
  return LoadExtended(ImageAs(bftExtended, holder));
}

void TKDBVariant::SetAsExtended(long double value) {
  // The extended value passes through a buffer of exactly the image size, since a long double may
  // be larger than that size.
  char image[KDBExtendedImageSize];
  StoreExtended(image, value);
  Store(bftExtended, image, KDBExtendedImageSize);
}

// Any nonzero logical image reads as true; the setter always writes -1 for true.
bool TKDBVariant::AsBoolean() const { return ScalarAs<int16_t>(bftLogical) != 0; }
void TKDBVariant::SetAsBoolean(bool value) { StoreScalar(bftLogical, value ? KDBLogicalTrue : int16_t{0}); }

std::string TKDBVariant::AsAnsiString() const {
  if (IsNull()) return {};
  std::string holder;
  int32_t size = 0;
  const void* image = ImageAs(bftVarchar, holder, size);
  // The text is bounded by the image size as well as by its terminator.
  return std::string(AnsiImageText(image, size));
}

void TKDBVariant::SetAsAnsiString(std::string_view value) {
  // A string_view need not end in a zero, so the copy provides one, and the size passed includes
  // it.
  const std::string image(value);  // c_str() brings the terminator
  Store(bftVarchar, image.c_str(), static_cast<int32_t>(image.size() + 1), image.empty());
}

std::u16string TKDBVariant::AsWideString() const {
  if (IsNull()) return {};
  std::string holder;
  int32_t size = 0;
  const void* image = ImageAs(bftWideVarchar, holder, size);
  return WideImageText(image, size);
}

void TKDBVariant::SetAsWideString(std::u16string_view value) {
  const std::u16string image(value);
  // The size counts the zero unit: "ab" gives 2 x (2 + 1) = 6 bytes.
  Store(bftWideVarchar, image.c_str(), static_cast<int32_t>(2 * (image.size() + 1)), image.empty());
}

// The platform date and time values are converted to and from the day number and the milliseconds.
TDateTime TKDBVariant::AsTDate() const { return KDBDateToDateTime(AsKDBDate()); }
void TKDBVariant::SetAsTDate(TDateTime value) { SetAsKDBDate(DateTimeToKDBDate(value)); }
TDateTime TKDBVariant::AsTTime() const { return KDBTimeToDateTime(AsKDBTime()); }
void TKDBVariant::SetAsTTime(TDateTime value) { SetAsKDBTime(DateTimeToKDBTime(value)); }
TDateTime TKDBVariant::AsTDateTime() const { return KDBDateTimeToDateTime(AsKDBDateTime()); }
void TKDBVariant::SetAsTDateTime(TDateTime value) { SetAsKDBDateTime(DateTimeToKDBDateTime(value)); }

// ---- the platform variant

TVariant TKDBVariant::AsVariant() const {
  // A NULL value becomes the platform null, whatever its type.
  if (IsNull()) return TVariant::Null();
  switch (FDataType) {
    case bftChar:
    case bftVarchar:
    case bftClob: return TVariant(AsAnsiString());
    // A blob is handed over as raw bytes of its full size, zero bytes included.
    case bftBlob: return TVariant(std::string(static_cast<const char*>(FPData), static_cast<size_t>(FDataSize)));
    case bftWideChar:
    case bftWideVarchar:
    case bftWideClob: return TVariant(AsWideString());
    case bftSignedInt8: return TVariant(AsShortint());
    case bftSignedInt16: return TVariant(AsSmallint());
    case bftSignedInt32: return TVariant(AsInteger());
    case bftSignedInt64: return TVariant(AsInt64());
    case bftUnsignedInt8: return TVariant(AsByte());
    case bftUnsignedInt16: return TVariant(AsWord());
    case bftUnsignedInt32: return TVariant(AsCardinal());
    case bftSingle:
    case bftDouble:
    case bftExtended:
    // All float types and currency are read as a double.
    case bftCurrency: return TVariant(AsDouble());
    case bftDate: return TVariant::Date(AsTDate());
    case bftTime: return TVariant::Date(AsTTime());
    case bftDateTime: return TVariant::Date(AsTDateTime());
    case bftLogical: return TVariant(AsBoolean());
    // Any other type, bftUnknown among them, raises with the type's name.
    default: throw EKDBException(KDBErrNoVariantForType, {BaseFieldTypeName(FDataType)});
  }
}

void TKDBVariant::SetAsVariant(const TVariant& value) {
  switch (value.VarType()) {
    case varEmpty:
    // Empty and null both keep the current type and image, as SetNull does.
    case varNull: return SetNull();
    case varSmallint: return SetAsSmallint(*value.Get<int16_t>());
    case varInteger: return SetAsInteger(*value.Get<int32_t>());
    case varSingle: return SetAsSingle(*value.Get<float>());
    case varDouble: return SetAsDouble(*value.Get<double>());
    case varCurrency: return SetAsCurrency(value.Get<TVariant::TCurrency>()->Value);
    case varDate: return SetAsTDateTime(value.Get<TVariant::TDate>()->Value);
    case varBoolean: return SetAsBoolean(*value.Get<bool>());
    case varShortInt: return SetAsShortint(*value.Get<int8_t>());
    case varByte: return SetAsByte(*value.Get<uint8_t>());
    case varWord: return SetAsWord(*value.Get<uint16_t>());
    case varLongWord: return SetAsCardinal(*value.Get<uint32_t>());
    case varInt64: return SetAsInt64(*value.Get<int64_t>());
    // OLE and Unicode strings are both stored as wide text.
    case varOleStr: return SetAsWideString(value.Get<TVariant::TOleStr>()->Value);
    case varUString: return SetAsWideString(*value.Get<std::u16string>());
    case varString: return SetAsAnsiString(*value.Get<std::string>());
    // Any other variant type raises with its type number as text.
    default: throw EKDBException(KDBErrUnsupportedVariantType, {std::to_string(value.VarType())});
  }
}
