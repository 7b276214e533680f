#pragma once
// Field values as CSV cells and back, so that a dumped row imports to the same bytes.
//
// The texts of the cells, by the field's base type:
//   texts (also GUID), MEMO           the text itself (UTF-8)
//   integers                          decimal, "-" for negative numbers: -128, 4294967295
//   SINGLE, FLOAT, EXTENDED, CURRENCY decimal point, the shortest text that reads back to the
//                                     same number: 0.1, -2.5e-300, inf, nan
//   DATE                              YYYY-MM-DD
//   TIME                              HH:MM:SS, HH:MM:SS.mmm when it has milliseconds
//   DATETIME, TIMESTAMP               YYYY-MM-DDTHH:MM:SS[.mmm]; a date alone reads as midnight
//   BOOLEAN                           true, false (read also as TRUE, 1, 0, ...)
//   BYTES, VARBYTES, BLOB, GRAPHIC    base64 (KdbBase64.h)
// A NULL value is a NULL cell. The engine keeps an empty text as NULL, so "" reads into a text,
// memo or byte-string field as NULL; into a field of any other type it is an error, as is any
// text that is not a value of the field's type or does not fit the field.

#include <cstdint>
#include <string_view>

#include "engine/base/KDBVariant.h"
#include "engine/metadata/KDBFieldDef.h"
#include "csv/KdbCsv.h"

// The forms above for a person, as the help of the commands that read or write CSV shows them.
inline constexpr std::string_view KdbCsvFormatHelp =
    "CSV (RFC 4180, UTF-8): a header row of field names, then a record per row, ending in CRLF.\n"
    "Values are in double quotes (a quote in a value doubled); NULL is an empty unquoted field.\n"
    "Numbers have a decimal point and every digit they need; booleans are true or false; dates\n"
    "are YYYY-MM-DD, times HH:MM:SS[.mmm], date-times YYYY-MM-DDTHH:MM:SS[.mmm]; BYTES, VARBYTES,\n"
    "BLOB and GRAPHIC values are base64. Unquoted values and LF line ends are read too.\n";

// The cell of Value, a value of Field: as GetFieldValue gives it for the field's slot or, for
// a BLOB field, the contents as an image of the field's base type (a CLOB its characters, a
// wide CLOB its UTF-16 units, a BLOB its bytes). Another type is converted first. A date or
// time the CSV forms cannot show (a day number outside years 1 to 9999, a time beyond the day)
// raises EKdbCsvError naming the field.
TKdbCsvCell KdbValueToCsvCell(const TKDBVariant& value, const TKDBFieldDef& field);

// The value of Field that Cell stands for, as an image of the field's base type; NULL for a
// NULL cell. EKdbCsvError naming the field when the text is no value of the field.
void KdbCsvCellToValue(const TKdbCsvCell& cell, const TKDBFieldDef& field, TKDBVariant& value);

// The same on the slot of field FieldNo (a physical number) of a memory row image. BLOB fields
// have only their reference in the row: their contents go through the two functions above
// (std::invalid_argument here).
TKdbCsvCell KdbFieldToCsvCell(const TKDBFieldDefs& fieldDefs, int32_t fieldNo, const uint8_t* recordBuffer);
void KdbCsvCellToField(const TKdbCsvCell& cell, const TKDBFieldDefs& fieldDefs, int32_t fieldNo, uint8_t* recordBuffer);

// EKdbCsvError naming the field and its size when Text, UTF-8, is no value of a text field: longer
// than an 8-bit text field's size in bytes or a wide one's in UTF-16 units, or holding a zero
// character. Fields of other types take any text here.
void KdbCheckTextFits(std::string_view text, const TKDBFieldDef& field);
