/*
 * A standalone row is built from field definitions and one memory row image, and is served to
 * expressions through the TKDBExprCursor overrides. AddField rebuilds the layout and clears every
 * value. Each setter resolves the name with FieldNo, writes non-CLOB values through
 * ::SetFieldValue into FRecordBuffer, and keeps CLOB texts in FClobTexts, with only the null bit
 * in the image. ReadClobText and ReadWideClobText answer from FClobTexts.
 */
#include "engine/expressions/KDBRowImage.h"

#include "engine/base/KDBException.h"
#include "engine/base/KDBNullBitmap.h"
#include "engine/base/KDBVariant.h"
#include "engine/metadata/KDBFieldValue.h"
#include "engine/metadata/KDBRecordBuffer.h"
#include "platform/locale/TextCodec.h"

int32_t TKDBRowImage::AddField(const std::string& name, TKDBAdvancedFieldType type, int32_t size) {
  TKDBFieldDef* def = FFieldDefs.AddFieldDef(name, type, size);
  const int32_t fieldNo = FFieldDefs.GetCount() - 1;
  def->FFieldNoReference = fieldNo;
  // Offsets are recomputed for all fields, so the old buffer's layout is no longer valid. The
  // buffer is therefore resized and the values set earlier are lost.
  FFieldDefs.RecalcFieldOffsets();
  FRecordBuffer.assign(static_cast<size_t>(FFieldDefs.GetMemoryRecordBufferSize()), 0);
  ClearFields();
  return fieldNo;
}

void TKDBRowImage::ClearFields() {
  InitMemRecordBuffer(FFieldDefs, FRecordBuffer.data());
  // The CLOB texts are dropped too, so that no text outlives its field's null bit.
  FClobTexts.clear();
}

int32_t TKDBRowImage::FieldNo(std::string_view name) const {
  const int32_t fieldNo = FindExprCursorField(*this, name);
  // A negative number from FindExprCursorField means the name is not found.
  if (fieldNo < 0) throw EKDBException(KDBErrRowImageFieldNotFound, {name});
  return fieldNo;
}

void TKDBRowImage::SetClobText(int32_t fieldNo, std::string_view text) {
  // An empty text sets the field to NULL through its name.
  if (text.empty()) return SetFieldNull(FFieldDefs.GetFieldDef(fieldNo)->FName);
  FClobTexts[fieldNo] = std::string(text);
  // The text lives only in the map; the image records only that the field is not NULL.
  SetNullBit(false, fieldNo, FRecordBuffer.data());
}

void TKDBRowImage::SetFieldText(std::string_view name, std::string_view text) {
  const int32_t fieldNo = FieldNo(name);
  const TKDBBaseFieldType type = FFieldDefs.GetFieldDef(fieldNo)->FBaseFieldType;
  if (type == bftClob || type == bftWideClob) return SetClobText(fieldNo, text);
  TKDBVariant value;
  value.SetAsAnsiString(text);
  ::SetFieldValue(value, FFieldDefs, FFieldDefs, fieldNo, true, FRecordBuffer.data());
}

void TKDBRowImage::SetFieldValue(std::string_view name, const TKDBVariant& value) {
  const int32_t fieldNo = FieldNo(name);
  const TKDBBaseFieldType type = FFieldDefs.GetFieldDef(fieldNo)->FBaseFieldType;
  if (type == bftClob || type == bftWideClob) return SetClobText(fieldNo, value.AsAnsiString());
  ::SetFieldValue(value, FFieldDefs, FFieldDefs, fieldNo, true, FRecordBuffer.data());
}

void TKDBRowImage::SetFieldNull(std::string_view name) {
  const int32_t fieldNo = FieldNo(name);
  // The text is erased so that a NULL field serves no stale CLOB text.
  FClobTexts.erase(fieldNo);
  SetNullBit(true, fieldNo, FRecordBuffer.data());
}

void TKDBRowImage::ReadClobText(int32_t fieldNo, const uint8_t*, std::string& text) {
  const auto found = FClobTexts.find(fieldNo);
  // The recordBuffer argument is ignored. A field without an entry reads as an empty text.
  text.assign(found == FClobTexts.end() ? std::string_view() : std::string_view(found->second));
}

void TKDBRowImage::ReadWideClobText(int32_t fieldNo, const uint8_t*, std::u16string& text) {
  const auto found = FClobTexts.find(fieldNo);
  // The text is stored in 8 bits and converted with AnsiToWide on every read.
  text = found == FClobTexts.end() ? std::u16string() : AnsiToWide(found->second);
}
