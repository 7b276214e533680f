/*
 * Evaluates two kinds of expression node: CAST, and MIMETOBIN through the blob node. The cast node
 * copies its first child's value and converts it to the base type of FCastType. For text targets
 * it then cuts the result to a character length taken from an optional second child, or
 * DefaultStringLength when there is none. GetDataSize reports that length ahead of evaluation only
 * when the second child is a non-NULL constant. The blob node decodes MIME base64 text from its
 * child into raw bytes.
 */
#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExprNodes.h"
#include "platform/locale/TextCodec.h"

const TKDBVariant& TKDBExprNodeCast::GetDataValue() {
  Value.Assign(Children[0]->GetDataValue(), true);
  Value.Cast(AdvancedToBaseFieldType(FCastType));
  // Target types outside the aftChar to aftWideString range, and NULL results, are returned
  // without being cut.
  if (FCastType < aftChar || FCastType > aftWideString || Value.IsNull()) return Value;
  const int32_t length = Children.size() > 1 ? Children[1]->GetDataValue().AsInteger() : DefaultStringLength;
  // A negative length counts as zero, so CAST(x AS VARCHAR(-3)) yields an empty text rather than
  // failing.
  const size_t maxChars = length < 0 ? 0 : static_cast<size_t>(length);
  if (Value.IsWideStringDataType()) {
    const std::u16string text = Value.AsWideString();
    if (text.size() > maxChars) Value.SetAsWideString(std::u16string_view(text).substr(0, maxChars));
  } else {
    const std::string text = Value.AsAnsiString();
    // 8-bit text is cut by characters, not bytes: Utf8PrefixBytes gives the byte count of the
    // first maxChars characters, so the cut never lands inside a multi-byte character.
    const size_t bytes = Utf8PrefixBytes(text, maxChars);
    if (bytes < text.size()) Value.SetAsAnsiString(std::string_view(text).substr(0, bytes));
  }
  return Value;
}

int32_t TKDBExprNodeCast::GetDataSize() const {
  if (FCastType >= aftChar && FCastType <= aftWideString) {
    // The size is only known in advance when the length is a non-NULL constant; an evaluated
    // length falls back to the default.
    if (Children.size() > 1 && IsConstNode(*Children[1]) && !Children[1]->Value.IsNull())
      return Children[1]->Value.AsInteger();
    return DefaultStringLength;
  }
  return GetBaseFieldDataSize(AdvancedToBaseFieldType(FCastType), 0);
}

TKDBExprNodePtr TKDBExprNodeCast::Clone() const {
  auto node = std::make_unique<TKDBExprNodeCast>(FCastType);
  CloneChildrenInto(*node);
  return node;
}

// ---- MIMETOBIN

namespace {

int Base64Digit(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// MIME base64: characters outside the alphabet (line breaks) are skipped, "=" ends the data.
std::string DecodeBase64(std::string_view text) {
  std::string bytes;
  uint32_t bits = 0;
  int bitCount = 0;
  for (char c : text) {
    if (c == '=') break;
    const int digit = Base64Digit(c);
    if (digit < 0) continue;
    // Each digit adds 6 bits, and a byte is emitted as soon as 8 or more are buffered, taken from
    // the top of those unread bits. For "TQ==", T (19) then Q (16) give bits 1232 and bitCount 12,
    // so the byte is 1232 >> 4 = 77; then "=" stops the loop.
    bits = (bits << 6) | static_cast<uint32_t>(digit);
    bitCount += 6;
    if (bitCount >= 8) {
      bitCount -= 8;
      bytes += static_cast<char>((bits >> bitCount) & 0xFF);
    }
  }
  return bytes;
}

}  // namespace

const TKDBVariant& TKDBExprNodeBlob::GetDataValue() {
  const std::string bytes = DecodeBase64(Children[0]->GetDataValue().AsAnsiString());
  // The bytes as an 8-bit text image: the bytes and one terminating zero.
  Value.SetData(bytes.c_str(), static_cast<int32_t>(bytes.size() + 1), bftVarchar, true);
  return Value;
}

TKDBExprNodePtr TKDBExprNodeBlob::Clone() const {
  auto node = std::make_unique<TKDBExprNodeBlob>();
  CloneChildrenInto(*node);
  return node;
}
