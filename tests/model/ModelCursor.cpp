/*
 * Reads and writes the model's rows through a local cursor. Each field is found by its visible
 * name and set or read as a typed variant, where an empty text or an absent optional means NULL.
 * MEMO and BLOB contents go through the cursor's BLOB streams. Insert initialises the record
 * buffer, sets the plain fields, writes any non-empty MEMO and BLOB, posts, and reads back the
 * engine's Id; update and delete first position with Locate on K. A refused row comes back as the
 * cursor's FErrorCode, while a missing field, a stream that will not open or an absent row raises.
 */
#include "ModelCursor.h"

#include <stdexcept>

#include "engine/base/KDBException.h"
#include "engine/cursors/KDBLocalBLOBStream.h"

namespace {

// Turns a name into the cursor's visible field number; a negative answer raises logic_error rather
// than passing a negative number on to the cursor.
int32_t FieldNo(const TKDBLocalCursor& cursor, const char* name) {
  const int32_t fieldNo = cursor.VisibleFieldNo(name);
  if (fieldNo < 0) throw std::logic_error(std::string("no field ") + name);
  return fieldNo;
}

void SetText(TKDBLocalCursor& cursor, const char* name, const std::string& text) {
  TKDBVariant value;
  // An empty text leaves the variant NULL, so the model's "" and the table's NULL are one value
  // and an empty string is never stored.
  if (!text.empty()) value.SetAsAnsiString(text);
  cursor.SetFieldValue(value, FieldNo(cursor, name));
}

void SetInteger(TKDBLocalCursor& cursor, const char* name, const std::optional<int32_t>& number) {
  TKDBVariant value;
  if (number) value.SetAsInteger(*number);
  cursor.SetFieldValue(value, FieldNo(cursor, name));
}

void SetDate(TKDBLocalCursor& cursor, const char* name, const std::optional<int32_t>& day) {
  TKDBVariant value;
  if (day) value.SetAsKDBDate(*day);
  cursor.SetFieldValue(value, FieldNo(cursor, name));
}

void SetDateTime(TKDBLocalCursor& cursor, const char* name, const std::optional<TKDBDateTime>& moment) {
  TKDBVariant value;
  if (moment) value.SetAsKDBDateTime(*moment);
  cursor.SetFieldValue(value, FieldNo(cursor, name));
}

void WriteBlob(TKDBLocalCursor& cursor, const char* name, const std::string& bytes, bool toInsert) {
  const int32_t fieldNo = FieldNo(cursor, name);
  // The two flags passed are toInsert and its opposite, so exactly one is set; the stream is
  // emptied before the write so the field ends up holding exactly bytes, with no tail of a longer
  // old value.
  TKDBLocalBLOBStream* stream = cursor.InternalCreateBlobStream(toInsert, !toInsert, fieldNo, bomWrite, false);
  if (!stream) throw std::runtime_error(std::string("the BLOB stream of ") + name + " could not be opened for writing");
  stream->SetSize(0);
  stream->Write(bytes.data(), static_cast<int32_t>(bytes.size()));
  cursor.InternalCloseBLOB(fieldNo);
}

std::string ReadBlob(TKDBLocalCursor& cursor, const char* name) {
  const int32_t fieldNo = FieldNo(cursor, name);
  TKDBVariant value;
  cursor.GetFieldValue(value, fieldNo);
  // A NULL field answers "" without opening a stream, the same form the model uses for NULL.
  if (value.IsNull()) return "";
  TKDBLocalBLOBStream* stream = cursor.InternalCreateBlobStream(false, false, fieldNo, bomRead, false);
  if (!stream) throw std::runtime_error(std::string("the BLOB stream of ") + name + " could not be opened for reading");
  // The buffer is sized from the stream's length first, a zero-length stream skips Read, and a
  // short read raises only after the BLOB has been closed.
  std::string bytes(static_cast<size_t>(stream->GetSize()), '\0');
  stream->SetPosition(0);
  const int32_t read = bytes.empty() ? 0 : stream->Read(bytes.data(), static_cast<int32_t>(bytes.size()));
  cursor.InternalCloseBLOB(fieldNo);
  if (read != static_cast<int32_t>(bytes.size()))
    throw std::runtime_error(std::string("the BLOB of ") + name + " gave " + std::to_string(read) + " of its " +
                             std::to_string(bytes.size()) + " bytes");
  return bytes;
}

// The fields every change sets; the MEMO and BLOB are written by the caller.
void SetPlainFields(TKDBLocalCursor& cursor, const TModelRow& row) {
  // Id is never set, on insert or on update: its AUTOINC value is left to the engine.
  SetInteger(cursor, "K", row.K);
  SetText(cursor, "Code", row.Code);
  SetText(cursor, "Name", row.Name);
  SetText(cursor, "EAN", row.EAN);
  SetDate(cursor, "DS", row.DS);
  SetDateTime(cursor, "EXDS", row.EXDS);
  SetText(cursor, "Qty", row.Qty);
  SetInteger(cursor, "N", row.N);
}

// A NULL MEMO or BLOB of an edited row is set to NULL, not written empty.
void ChangeBlob(TKDBLocalCursor& cursor, const char* name, const std::string& before, const std::string& after) {
  // Unchanged contents are not touched, so an update that keeps the same MEMO or BLOB never opens
  // a stream for it.
  if (before == after) return;
  if (after.empty()) {
    const TKDBVariant null;
    return cursor.SetFieldValue(null, FieldNo(cursor, name));
  }
  WriteBlob(cursor, name, after, false);
}

}  // namespace

int32_t ModelInsert(TKDBLocalCursor& cursor, TModelRow& row, const std::function<void(bool)>& aroundPost) {
  // The record buffer is initialised before any field is set, so fields the row leaves NULL carry
  // nothing over from the row the cursor was on.
  cursor.InternalInitRecord(cursor.RecordBuffer, true);
  SetPlainFields(cursor, row);
  // MEMO and BLOB are written only when non-empty, before the post, with streams in insert mode;
  // an empty one stays NULL from the initialisation.
  if (!row.Note.empty()) WriteBlob(cursor, "Note", row.Note, true);
  if (!row.Pic.empty()) WriteBlob(cursor, "Pic", row.Pic, true);
  // aroundPost brackets only InternalPost, so a fault it arms hits the post's reads and not those
  // of the field writes above.
  if (aroundPost) aroundPost(true);
  cursor.InternalPost(true);
  if (aroundPost) aroundPost(false);
  // On a refused post the Id is not read, so row keeps the Id it came with.
  if (cursor.FErrorCode != 0) return cursor.FErrorCode;
  TKDBVariant id;
  cursor.GetFieldValue(id, FieldNo(cursor, "Id"));
  row.Id = id.IsNull() ? 0 : id.AsInt64();
  return 0;
}

bool ModelLocate(TKDBLocalCursor& cursor, int32_t key) { return cursor.Locate("K", TVariant(key), false, false); }

int32_t ModelUpdate(TKDBLocalCursor& cursor, int32_t key, const TModelRow& before, const TModelRow& row) {
  if (!ModelLocate(cursor, key)) throw std::runtime_error("row K=" + std::to_string(key) + " to change not found");
  // A refused edit returns before any field is set.
  cursor.InternalEdit();
  if (cursor.FErrorCode != 0) return cursor.FErrorCode;
  SetPlainFields(cursor, row);
  // ChangeBlob compares with the model's row before, not with what the table holds.
  ChangeBlob(cursor, "Note", before.Note, row.Note);
  ChangeBlob(cursor, "Pic", before.Pic, row.Pic);
  cursor.InternalPost(false);
  if (cursor.FErrorCode != 0) {
    const int32_t code = cursor.FErrorCode;
    // The code is taken before the cancel and returned after it; the cancel takes the cursor out
    // of the refused edit.
    cursor.InternalCancel(false);
    return code;
  }
  return 0;
}

int32_t ModelDelete(TKDBLocalCursor& cursor, int32_t key) {
  if (!ModelLocate(cursor, key)) throw std::runtime_error("row K=" + std::to_string(key) + " to delete not found");
  cursor.InternalDelete();
  return cursor.FErrorCode;
}

// Each field is read by name into one shared variant: NULL numbers and dates stay nullopt and NULL
// texts become "", the same forms the writers use, so a row read back compares equal to the
// model's.
TModelRow ModelReadRow(TKDBLocalCursor& cursor) {
  TModelRow row;
  TKDBVariant value;
  // Whether the field holds a value, which is then in value.
  auto read = [&cursor, &value](const char* name) {
    cursor.GetFieldValue(value, FieldNo(cursor, name));
    return !value.IsNull();
  };
  auto text = [&read, &value](const char* name) { return read(name) ? value.AsAnsiString() : std::string(); };
  if (read("K")) row.K = value.AsInteger();
  if (read("Id")) row.Id = value.AsInt64();
  row.Code = text("Code");
  row.Name = text("Name");
  row.EAN = text("EAN");
  if (read("DS")) row.DS = value.AsKDBDate();
  if (read("EXDS")) row.EXDS = value.AsKDBDateTime();
  row.Qty = text("Qty");
  if (read("N")) row.N = value.AsInteger();
  row.Note = ReadBlob(cursor, "Note");
  row.Pic = ReadBlob(cursor, "Pic");
  return row;
}
