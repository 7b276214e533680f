/*
 * Holds one value of any of eighteen kinds in a std::variant, and VarType turns the held
 * alternative into the classic type code. Plain numbers and text come in through implicit
 * constructors. Null, currency, dates, OLE strings and arrays need the named factories, because
 * their wrapper structs keep them apart from the null, double, u16string and vector forms they
 * resemble. Readers call Get, which gives a pointer that is null when the type differs, or Items
 * for an array.
 */
#pragma once
// The platform's variant: one value of a dynamic type, as field values, locate keys and
// lookup results travel between the window, the data-access framework and the engine.
// VarType() answers the classic type codes.

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/locale/DateTime.h"

// VarType gives only these eighteen codes, one for each alternative of the stored value.
enum TVarType : uint16_t {
  varEmpty = 0x0000,
  varNull = 0x0001,
  varSmallint = 0x0002,
  varInteger = 0x0003,
  varSingle = 0x0004,
  varDouble = 0x0005,
  varCurrency = 0x0006,
  varDate = 0x0007,
  varOleStr = 0x0008,
  varBoolean = 0x000B,
  varShortInt = 0x0010,
  varByte = 0x0011,
  varWord = 0x0012,
  varLongWord = 0x0013,
  varInt64 = 0x0014,
  varString = 0x0100,   // 8-bit (UTF-8) text
  varUString = 0x0102,  // UTF-16 text
  varArray = 0x2000,    // an array of variants (varArray | varVariant in the classic form)
};

class TVariant {
 public:
  struct TNull {
    bool operator==(const TNull&) const = default;
  };
  struct TCurrency {
    double Value;
    bool operator==(const TCurrency&) const = default;
  };
  // The wrapper makes a date its own alternative, so it keeps the Date type code and is not taken
  // for a number.
  struct TDate {
    TDateTime Value;
    bool operator==(const TDate&) const = default;
  };
  struct TOleStr {
    std::u16string Value;
    bool operator==(const TOleStr&) const = default;
  };
  using TArray = std::vector<TVariant>;

  TVariant() = default;  // empty (unassigned)
  static TVariant Null() { return TVariant(TNull{}); }
  static TVariant Currency(double value) { return TVariant(TCurrency{value}); }
  static TVariant Date(TDateTime value) { return TVariant(TDate{value}); }
  static TVariant OleStr(std::u16string value) { return TVariant(TOleStr{std::move(value)}); }
  static TVariant Array(TArray items) { return TVariant(std::move(items)); }

  TVariant(int16_t v) : FValue(v) {}
  TVariant(int32_t v) : FValue(v) {}
  TVariant(float v) : FValue(v) {}
  TVariant(double v) : FValue(v) {}
  TVariant(bool v) : FValue(v) {}
  TVariant(int8_t v) : FValue(v) {}
  TVariant(uint8_t v) : FValue(v) {}
  TVariant(uint16_t v) : FValue(v) {}
  TVariant(uint32_t v) : FValue(v) {}
  TVariant(int64_t v) : FValue(v) {}
  TVariant(std::string v) : FValue(std::move(v)) {}
  // Without this overload a string literal would turn into bool, because that standard conversion
  // wins over the user-defined one to std::string.
  TVariant(const char* v) : FValue(std::string(v)) {}
  TVariant(std::u16string v) : FValue(std::move(v)) {}

  TVarType VarType() const;
  // Index 0 is the std::monostate that a default-built variant holds.
  bool IsEmpty() const { return FValue.index() == 0; }
  bool IsNull() const { return std::holds_alternative<TNull>(FValue); }
  bool IsEmptyOrNull() const { return IsEmpty() || IsNull(); }
  bool IsArray() const { return std::holds_alternative<TArray>(FValue); }

  template <typename T>
  const T* Get() const { return std::get_if<T>(&FValue); }
  // Throws std::bad_variant_access unless IsArray is true, so check that first.
  const TArray& Items() const { return std::get<TArray>(FValue); }

  // Compares the alternative and the value together, so TVariant(int32_t(1)) differs from
  // TVariant(int64_t(1)), and Currency(1.0) differs from TVariant(1.0).
  bool operator==(const TVariant&) const = default;

 private:
  using TValue = std::variant<std::monostate, TNull, int16_t, int32_t, float, double, TCurrency, TDate, TOleStr,
                              bool, int8_t, uint8_t, uint16_t, uint32_t, int64_t, std::string, std::u16string, TArray>;
  // These are explicit and private, so the wrappers are built only through the named factories.
  explicit TVariant(TNull v) : FValue(v) {}
  explicit TVariant(TCurrency v) : FValue(v) {}
  explicit TVariant(TDate v) : FValue(v) {}
  explicit TVariant(TOleStr v) : FValue(std::move(v)) {}
  explicit TVariant(TArray v) : FValue(std::move(v)) {}

  TValue FValue;
};

// Looks up a table by the position of the held alternative, so its entries must stay in exactly
// the order of TValue. Adding or moving an alternative needs the same change here. Example: a held
// std::string is alternative 15, which gives varString.
inline TVarType TVariant::VarType() const {
  static constexpr TVarType codes[] = {varEmpty, varNull,   varSmallint, varInteger,  varSingle,  varDouble,
                                       varCurrency, varDate, varOleStr,  varBoolean,  varShortInt, varByte,
                                       varWord,  varLongWord, varInt64,  varString,   varUString, varArray};
  return codes[FValue.index()];
}
