/*
 * Evaluates string functions. LENGTH and POS return integers that count characters: wide text by
 * UTF-16 units, 8-bit text by UTF-8 characters. Every other operator copies the first child into
 * Value and casts non-text to varchar. EvaluateText then rewrites Value in place: CONCAT appends
 * the further children, and UPPER, LOWER, the trims and SUBSTRING transform the text. A NULL
 * operand passes through unchanged except for CONCAT. GetDataType reports aftInteger for the
 * counting functions; otherwise it reports the operand's text type, mapping CLOBs to plain string
 * types.
 */
#include <algorithm>
#include <type_traits>

#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExprNodes.h"
#include "platform/locale/Collation.h"
#include "platform/locale/TextCodec.h"

namespace {

// Blanks and control characters (a UTF-8 byte of a longer character never is one).
template <typename C>
bool IsBlank(C c) {
  // The unsigned cast keeps bytes of 0x80 and above from reading as negative char values, which
  // would otherwise pass the <= 0x20 test.
  return static_cast<std::make_unsigned_t<C>>(c) <= 0x20;
}

// The text without the blanks and control characters at the requested ends.
template <typename TString>
TString Trimmed(const TString& text, bool leading, bool trailing) {
  size_t begin = 0;
  size_t end = text.size();
  if (leading)
    while (begin < end && IsBlank(text[begin])) ++begin;
  if (trailing)
    while (end > begin && IsBlank(text[end - 1])) --end;
  // When every character is blank, begin meets end and the result is empty.
  return text.substr(begin, end - begin);
}

// 1-based character position of Needle in Haystack, 0 when absent or Needle is empty.
int32_t WidePosition(const std::u16string& needle, const std::u16string& haystack) {
  if (needle.empty()) return 0;
  const size_t found = haystack.find(needle);
  // find returns a 0-based unit index, so adding 1 gives the 1-based position.
  return found == std::u16string::npos ? 0 : static_cast<int32_t>(found) + 1;
}

int32_t AnsiPosition(const std::string& needle, const std::string& haystack) {
  if (needle.empty()) return 0;
  const size_t found = haystack.find(needle);
  if (found == std::string::npos) return 0;
  // The byte offset is turned into a character count. For example, needle "a" in "čab" is found at
  // byte 2, whose 2-byte prefix is 1 character, giving position 2.
  return static_cast<int32_t>(Utf8Length(std::string_view(haystack).substr(0, found))) + 1;
}

}  // namespace

const TKDBVariant& TKDBExprNodeStringFunction::GetDataValue() {
  switch (Operator) {
    case doLENGTH: {
      const TKDBVariant& operand = Children[0]->GetDataValue();
      size_t length = 0;
      if (!operand.IsNull())
        length = operand.IsWideStringDataType() ? operand.AsWideString().size() : Utf8Length(operand.AsAnsiString());
      SetResultInteger(static_cast<int32_t>(length));
      return Value;
    }
    case doPOS: {
      const TKDBVariant& needle = Children[0]->GetDataValue();
      const TKDBVariant& haystack = Children[1]->GetDataValue();
      // If either operand is wide, both are searched as wide text, so mixed operands compare in
      // one encoding.
      const bool wide = needle.IsWideStringDataType() || haystack.IsWideStringDataType();
      SetResultInteger(wide ? WidePosition(needle.AsWideString(), haystack.AsWideString())
                            : AnsiPosition(needle.AsAnsiString(), haystack.AsAnsiString()));
      return Value;
    }
    default: break;
  }
  Value.Assign(Children[0]->GetDataValue(), true);
  // Non-text operands are cast first, so UPPER(5) works on '5'.
  if (!Value.IsStringDataType()) Value.Cast(bftVarchar);
  EvaluateText();
  return Value;
}

// The functions that work on the text copied into Value.
void TKDBExprNodeStringFunction::EvaluateText() {
  if (Operator == doCONCAT) {
    // CONCAT is handled before the NULL check below, so how a NULL operand combines is left to
    // Value.Add.
    for (size_t i = 1; i < Children.size(); ++i) Value.Add(Children[i]->GetDataValue());
    return;
  }
  if (Value.IsNull()) return;
  const bool wide = Value.IsWideStringDataType();
  switch (Operator) {
    case doUPPER:
    case doLOWER:
      if (wide) Value.SetAsWideString(Operator == doUPPER ? WideUpperCase(Value.AsWideString())
                                                          : WideLowerCase(Value.AsWideString()));
      else Value.SetAsAnsiString(Operator == doUPPER ? AnsiUpperCase(Value.AsAnsiString())
                                                     : AnsiLowerCase(Value.AsAnsiString()));
      break;
    case doTRIM:
    case doLTRIM:
    case doRTRIM: {
      const bool leading = Operator != doRTRIM;
      const bool trailing = Operator != doLTRIM;
      if (wide) Value.SetAsWideString(Trimmed(Value.AsWideString(), leading, trailing));
      else Value.SetAsAnsiString(Trimmed(Value.AsAnsiString(), leading, trailing));
      break;
    }
    case doSUBSTRING: {
      // A start below 1 is treated as 1.
      const int32_t start = std::max(Children[1]->GetDataValue().AsInteger(), 1);
      if (wide) {
        const std::u16string text = Value.AsWideString();
        const int32_t length = Children.size() > 2 ? Children[2]->GetDataValue().AsInteger()
                                                   : static_cast<int32_t>(text.size());
        // A start past the end clamps to the end, giving empty text. For "abcdef" with start 3 and
        // length 2, from is 2 and the result is "cd".
        const size_t from = std::min(text.size(), static_cast<size_t>(start - 1));
        Value.SetAsWideString(length <= 0 ? std::u16string() : text.substr(from, static_cast<size_t>(length)));
      } else {
        const std::string text = Value.AsAnsiString();
        const int32_t length = Children.size() > 2 ? Children[2]->GetDataValue().AsInteger()
                                                   : static_cast<int32_t>(Utf8Length(text));
        // For 8-bit text, start and length count UTF-8 characters and are turned into byte
        // offsets, so no character is split.
        const size_t from = Utf8PrefixBytes(text, static_cast<size_t>(start - 1));
        const std::string_view rest = std::string_view(text).substr(from);
        // A length of zero or less yields empty text; a length beyond the rest simply takes the
        // rest.
        Value.SetAsAnsiString(length <= 0 ? std::string_view() : rest.substr(0, Utf8PrefixBytes(rest, static_cast<size_t>(length))));
      }
      break;
    }
    default: throw EKDBException(KDBErrUnknownStringOperator, {DataOperatorDisplayName(Operator)});
  }
}

TKDBAdvancedFieldType TKDBExprNodeStringFunction::GetDataType() const {
  switch (Operator) {
    case doLENGTH:
    case doPOS: return aftInteger;
    case doCONCAT: return TKDBExprNode::GetDataType();
    default: {
      const TKDBAdvancedFieldType operandType = Children[0]->GetDataType();
      if (IsStringAdvancedType(operandType)) return operandType;
      const TKDBBaseFieldType base = AdvancedToBaseFieldType(operandType);
      // A CLOB operand yields a plain string type, since the result is held in Value as ordinary
      // text.
      if (base == bftClob) return aftString;
      if (base == bftWideClob) return aftWideString;
      return operandType;
    }
  }
}

TKDBExprNodePtr TKDBExprNodeStringFunction::Clone() const {
  auto node = std::make_unique<TKDBExprNodeStringFunction>(Operator, FCaseInsensitive, FPartialKey);
  CloneChildrenInto(*node);
  return node;
}
