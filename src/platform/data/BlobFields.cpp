/*
 * Reading and writing of byte-string and BLOB fields. Bytes and var-bytes fields copy their native
 * form through a buffer of DataSize bytes, with GetData and SetData doing the transfer. BLOB
 * fields open a new stream from their dataset for every read or write, and wide memos turn
 * UTF-16LE bytes into text and back.
 */
#include "platform/data/BlobFields.h"

#include <cstring>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/locale/TextCodec.h"

std::string TBytesField::AsString() const {
  std::string bytes(static_cast<size_t>(DataSize()), '\0');
  // A field with no data (GetData false) reads as an empty string.
  return GetData(bytes.data()) ? bytes : std::string();
}

void TBytesField::SetAsString(const std::string& value) {
  std::string bytes(static_cast<size_t>(DataSize()), '\0');
  // Longer values are cut to Size and shorter ones padded with zero bytes: Size 4 and "ab" store
  // 'a', 'b', 0, 0.
  value.copy(bytes.data(), std::min(value.size(), bytes.size()));
  SetData(bytes.data());
}

TVariant TBytesField::AsVariant() const { return IsNull() ? TVariant::Null() : TVariant(AsString()); }

std::string TVarBytesField::AsString() const {
  std::vector<uint8_t> buffer(static_cast<size_t>(DataSize()), 0);
  if (!GetData(buffer.data())) return {};
  uint16_t length;
  std::memcpy(&length, buffer.data(), sizeof length);
  // The prefix is read in the machine's byte order and capped at Size, so a length of 40 in a
  // 16-byte field yields 16 bytes.
  length = std::min<uint16_t>(length, static_cast<uint16_t>(Size()));
  return std::string(reinterpret_cast<const char*>(buffer.data() + 2), length);
}

void TVarBytesField::SetAsString(const std::string& value) {
  std::vector<uint8_t> buffer(static_cast<size_t>(DataSize()), 0);
  const auto length = static_cast<uint16_t>(std::min(value.size(), static_cast<size_t>(Size())));
  std::memcpy(buffer.data(), &length, sizeof length);
  // Bytes after the copied part stay zero.
  value.copy(reinterpret_cast<char*>(buffer.data() + 2), length);
  SetData(buffer.data());
}

std::unique_ptr<TStream> TBlobField::OpenStream(TBlobStreamMode mode) const {
  // DatabaseError throws, so the stream is only requested from an existing dataset;
  // CreateBlobStream takes a non-const field.
  if (!DataSet()) DatabaseError("Field '%s' has no dataset", {DisplayName()});
  return DataSet()->CreateBlobStream(const_cast<TBlobField&>(*this), mode);
}

int64_t TBlobField::BlobSize() const { return OpenStream(bmRead)->Size(); }

std::string TBlobField::AsString() const { return OpenStream(bmRead)->ReadAll(); }

void TBlobField::SetAsString(const std::string& value) { OpenStream(bmWrite)->WriteAll(value); }

TVariant TBlobField::AsVariant() const { return IsNull() ? TVariant::Null() : TVariant(AsString()); }

// Display text names the type in parentheses, upper-cased when there is a value: "(MEMO)" for a
// filled memo, "(Memo)" for a NULL one.
std::string TBlobField::GetText(bool displayText) const {
  if (!displayText) return AsString();
  std::string name;
  switch (DataType()) {
    case ftMemo: name = "Memo"; break;
    case ftFmtMemo: name = "FmtMemo"; break;
    case ftWideMemo: name = "WideMemo"; break;
    case ftGraphic: name = "Graphic"; break;
    default: name = "Blob"; break;
  }
  if (!IsNull())
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return "(" + name + ")";
}

std::u16string TWideMemoField::AsWideString() const {
  const std::string bytes = TBlobField::AsString();
  std::u16string text(bytes.size() / 2, u'\0');
  // Low byte first: bytes 0x41 0x00 give u'A'; an odd last byte is dropped.
  for (size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<char16_t>(static_cast<uint8_t>(bytes[2 * i]) | static_cast<uint8_t>(bytes[2 * i + 1]) << 8);
  return text;
}

void TWideMemoField::SetAsWideString(const std::u16string& value) {
  std::string bytes(value.size() * 2, '\0');
  for (size_t i = 0; i < value.size(); ++i) {
    bytes[2 * i] = static_cast<char>(value[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(value[i] >> 8);
  }
  TBlobField::SetAsString(bytes);
}

// Narrowed through WideToAnsi, so characters it cannot map depend on that routine.
std::string TWideMemoField::AsString() const { return WideToAnsi(AsWideString()); }

void TWideMemoField::SetAsString(const std::string& value) { SetAsWideString(AnsiToWide(value)); }

TVariant TWideMemoField::AsVariant() const { return IsNull() ? TVariant::Null() : TVariant::OleStr(AsWideString()); }
