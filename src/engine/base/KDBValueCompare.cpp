/*
 * Orders two value images. NULL flags are settled first. Differing types, and any CLOB pair, are
 * converted by ConvertValueImage into the type they share. CompareSameType then dispatches on that
 * type to an 8-bit text, wide-text or by-value comparison. Converted images live in strings local
 * to CompareValueBuffers, so the pointers passed on stay valid until it returns. CompareKeyValues
 * folds the result into -1, 0 or +1 for index order.
 */
#include "engine/base/KDBValueCompare.h"

#include <algorithm>
#include <string>

#include "engine/base/KDBCommonType.h"
#include "engine/base/KDBException.h"
#include "engine/base/KDBValueConvert.h"
#include "engine/base/KDBValueImage.h"
#include "platform/locale/Collation.h"
#include "platform/locale/TextCodec.h"

namespace {

template <typename V>
TKDBCompareResult Order(const V& a, const V& b) {
  // Only operator< is used, so any pair where neither side is below the other gives cmprEqual.
  if (a < b) return cmprLower;
  if (b < a) return cmprGreater;
  return cmprEqual;
}

TKDBCompareResult OrderOfSign(int sign) { return sign < 0 ? cmprLower : sign > 0 ? cmprGreater : cmprEqual; }

TKDBCompareResult CompareAnsi(const void* image1, int32_t size1, const void* image2, int32_t size2,
                              bool caseInsensitive, int32_t maxLength) {
  std::string_view text1 = AnsiImageText(image1, size1);
  std::string_view text2 = AnsiImageText(image2, size2);
  // Any maxLength from 0 up cuts both texts, while -1 leaves them whole. Utf8PrefixBytes turns the
  // character count into a byte count, so a two-byte letter such as č counts as one character.
  if (maxLength >= 0) {
    text1 = text1.substr(0, Utf8PrefixBytes(text1, static_cast<size_t>(maxLength)));
    text2 = text2.substr(0, Utf8PrefixBytes(text2, static_cast<size_t>(maxLength)));
  }
  return OrderOfSign(AnsiCompareLocale(text1, text2, caseInsensitive));
}

char16_t FoldAsciiLetter(char16_t unit) {
  // Only ASCII a-z are raised, so É and é stay different, as the wide test case expects.
  return unit >= u'a' && unit <= u'z' ? static_cast<char16_t>(unit - u'a' + u'A') : unit;
}

TKDBCompareResult CompareWide(const void* image1, int32_t size1, const void* image2, int32_t size2,
                              bool caseInsensitive, int32_t maxLength) {
  int32_t length1 = WideImageLength(image1, size1);
  int32_t length2 = WideImageLength(image2, size2);
  // Unlike the 8-bit path, a maxLength of 0 means no limit here, just as a negative one does.
  if (maxLength > 0) {
    length1 = std::min(length1, maxLength);
    length2 = std::min(length2, maxLength);
  }
  // Units are compared up to the shorter length and the lengths break a tie, so "abc" against
  // "abcd" gives cmprLower.
  const int32_t common = std::min(length1, length2);
  for (int32_t i = 0; i < common; ++i) {
    char16_t unit1 = WideImageUnit(image1, i);
    char16_t unit2 = WideImageUnit(image2, i);
    if (caseInsensitive) {
      unit1 = FoldAsciiLetter(unit1);
      unit2 = FoldAsciiLetter(unit2);
    }
    if (unit1 != unit2) return Order(unit1, unit2);
  }
  return Order(length1, length2);
}

TKDBCompareResult CompareSameType(const void* image1, int32_t size1, const void* image2, int32_t size2,
                                  TKDBBaseFieldType type, bool caseInsensitive, int32_t maxLength) {
  switch (type) {
    case bftChar:
    case bftVarchar:
    case bftBytes: return CompareAnsi(image1, size1, image2, size2, caseInsensitive, maxLength);
    case bftWideChar:
    case bftWideVarchar: return CompareWide(image1, size1, image2, size2, caseInsensitive, maxLength);
    case bftSignedInt8:
    case bftSignedInt16:
    case bftSignedInt32:
    case bftSignedInt64:
    case bftUnsignedInt8:
    case bftUnsignedInt16:
    // Every integer width, the 64-bit one included, is loaded by LoadInteger and compared as the
    // loaded value.
    case bftUnsignedInt32: return Order(LoadInteger(image1, type), LoadInteger(image2, type));
    case bftSingle:
    case bftDouble:
    case bftExtended: return Order(LoadFloat(image1, type), LoadFloat(image2, type));
    case bftCurrency: return Order(LoadImage<double>(image1), LoadImage<double>(image2));
    case bftDate:
    case bftTime: return Order(LoadImage<int32_t>(image1), LoadImage<int32_t>(image2));
    case bftDateTime: {
      const auto a = LoadImage<TKDBDateTime>(image1);
      const auto b = LoadImage<TKDBDateTime>(image2);
      // The date decides, and only an equal date lets the time order them.
      return a.Date != b.Date ? Order(a.Date, b.Date) : Order(a.Time, b.Time);
    }
    // Any nonzero image is true, so -1 and 1 are equal and false sorts before true.
    case bftLogical: return Order(LoadImage<int16_t>(image1) != 0, LoadImage<int16_t>(image2) != 0);
    // Types with no case here, such as BLOB, throw 30047 even when both sides share the type.
    default: throw EKDBException(KDBErrNoCompareForType, {BaseFieldTypeName(type)});
  }
}

// Replaces an image by its conversion to Type, held in Holder.
void ConvertSide(const void*& image, int32_t& size, TKDBBaseFieldType from, TKDBBaseFieldType type,
                 std::string& holder) {
  // An image already of the target type is left untouched, so a same-type comparison allocates
  // nothing.
  if (from == type) return;
  ConvertValueImage(image, size, from, type, holder);
  // The image now points into holder, which must outlive the comparison.
  image = holder.data();
  size = static_cast<int32_t>(holder.size());
}

}  // namespace

TKDBCompareResult CompareValueBuffers(const void* image1, const void* image2, TKDBBaseFieldType type1,
                                      bool caseInsensitive, int32_t maxLength, bool isNull2, bool isNull1,
                                      TKDBBaseFieldType type2, int32_t size1, int32_t size2) {
  // Null flags are checked before any image, so a NULL side may have a null pointer.
  if (isNull1 && isNull2) return cmprBothNull;
  if (isNull1) return cmprLeftNull;
  if (isNull2) return cmprRightNull;

  TKDBBaseFieldType type = type1;
  // A CLOB pair is never taken as the same type, so it goes through CommonBaseFieldType and
  // conversion, which bounds each side by its size.
  const bool sameType = type1 == type2 && type1 != bftClob && type1 != bftWideClob;
  if (!sameType) {
    type = CommonBaseFieldType(type1, type2, true);
    if (type == bftUnknown)
      throw EKDBException(KDBErrIncompatibleCompareTypes, {BaseFieldTypeName(type1), BaseFieldTypeName(type2)});
  }
  // This is reached only with both sides non-NULL and compatible types, so a missing image gives
  // 30140 rather than 30044.
  if (!image1 || !image2) throw EKDBException(KDBErrCompareNullImage);
  std::string converted1;
  std::string converted2;
  ConvertSide(image1, size1, type1, type, converted1);
  ConvertSide(image2, size2, type2, type, converted2);
  return CompareSameType(image1, size1, image2, size2, type, caseInsensitive, maxLength);
}

int CompareKeyValues(const void* image1, const void* image2, TKDBBaseFieldType type1, bool caseInsensitive,
                     int32_t maxLength, bool isNull2, bool isNull1, TKDBBaseFieldType type2, int32_t size1,
                     int32_t size2) {
  // isNull2 comes before isNull1 in the argument list, in the same order as CompareValueBuffers
  // takes them.
  switch (CompareValueBuffers(image1, image2, type1, caseInsensitive, maxLength, isNull2, isNull1, type2, size1,
                              size2)) {
    case cmprLower:
    case cmprLeftNull: return -1;
    case cmprGreater:
    case cmprRightNull: return 1;
    // cmprEqual and cmprBothNull both give 0, so two NULL keys rank together.
    default: return 0;
  }
}
