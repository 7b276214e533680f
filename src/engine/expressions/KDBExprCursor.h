#pragma once
// What an expression needs of the rows it is evaluated on. The engine's cursor implements it
// for table rows; TKDBRowImage for a single row without a table file.
//
// Field nodes find their field by name here once (when bound), keep its physical number,
// offset, types and slot size, and then read every row's value straight out of the memory
// row image they are pointed at. Only CLOB and wide-CLOB values live outside the row image:
// they are read whole through the cursor for the row at hand.

#include <cstdint>
#include <string>
#include <string_view>

#include "engine/metadata/KDBFieldDef.h"

class TKDBExprCursor {
 public:
  virtual ~TKDBExprCursor() = default;

  // Every physical field definition, in row-image order.
  virtual const TKDBFieldDefs& ExprFieldDefs() const = 0;
  // The fields the cursor shows; each one's FFieldNoReference names its physical field.
  virtual const TKDBFieldDefs& ExprVisibleFieldDefs() const = 0;
  // The cursor's current memory row image.
  virtual const uint8_t* ExprCurrentRecordBuffer() const = 0;
  // The whole text of the CLOB field FieldNo (physical number) of the row in RecordBuffer,
  // as UTF-8 text; the wide-CLOB variant as UTF-16 text. The cursor switches its current row
  // to RecordBuffer for the read and back afterwards, also on error. Text is overwritten.
  virtual void ReadClobText(int32_t fieldNo, const uint8_t* recordBuffer, std::string& text) = 0;
  virtual void ReadWideClobText(int32_t fieldNo, const uint8_t* recordBuffer, std::u16string& text) = 0;
};

// The physical number of the field named Name, ignoring letter case: all field definitions
// first, then the visible ones (leading to their physical field). -1 when there is none.
int32_t FindExprCursorField(const TKDBExprCursor& cursor, std::string_view name);
