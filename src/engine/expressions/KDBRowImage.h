#pragma once
// One row without a table file: field definitions and one memory row image, with the values
// of CLOB and wide-CLOB fields held beside the image. Expressions evaluate on it as on a
// cursor's row (the "kdb eval" command, tests).

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expressions/KDBExprCursor.h"
#include "engine/metadata/KDBFieldDef.h"

class TKDBVariant;

class TKDBRowImage : public TKDBExprCursor {
 public:
  // Appends a field of the declared type and size (characters for strings) and lays the row
  // out anew: every field becomes NULL. Returns the field's number.
  int32_t AddField(const std::string& name, TKDBAdvancedFieldType type, int32_t size = 0);
  // Sets a field from text by the typed-value rules (a text read as the field's type: numbers
  // with ".", dates in the ISO forms or the regional ones); an empty text sets NULL. The
  // conversion errors pass through and leave the field as it was. Unknown names raise 30603.
  void SetFieldText(std::string_view name, std::string_view text);
  void SetFieldValue(std::string_view name, const TKDBVariant& value);
  void SetFieldNull(std::string_view name);
  // Every field NULL.
  void ClearFields();

  int32_t FieldNo(std::string_view name) const;
  const TKDBFieldDefs& FieldDefs() const { return FFieldDefs; }
  uint8_t* RecordBuffer() { return FRecordBuffer.data(); }
  const uint8_t* RecordBuffer() const { return FRecordBuffer.data(); }

  const TKDBFieldDefs& ExprFieldDefs() const override { return FFieldDefs; }
  const TKDBFieldDefs& ExprVisibleFieldDefs() const override { return FFieldDefs; }
  const uint8_t* ExprCurrentRecordBuffer() const override { return FRecordBuffer.data(); }
  void ReadClobText(int32_t fieldNo, const uint8_t* recordBuffer, std::string& text) override;
  void ReadWideClobText(int32_t fieldNo, const uint8_t* recordBuffer, std::u16string& text) override;

 private:
  void SetClobText(int32_t fieldNo, std::string_view text);

  TKDBFieldDefs FFieldDefs;
  std::vector<uint8_t> FRecordBuffer;
  std::map<int32_t, std::string> FClobTexts;  // by field number, for CLOB and wide-CLOB fields
};
