/*
 * Helpers that the cursor tests share. TCursorTestDatabase fills in its session's file settings,
 * can recreate the file, and connects in its constructor; its destructor disconnects. CreateTable
 * turns short text descriptions into field and index definitions: "Name:TYPE(size)" for a field
 * and "Name:Col;Col[:unique|ci|desc]" for an index. Open returns a cursor already opened on a
 * table. The row helpers read and write fields as text by visible field name, and KDBColumn and
 * KDBColumnBackwards walk the whole current view from one end to the other.
 */
#include "engine/cursors/KDBCursorTestSupport.h"

#include <algorithm>
#include <filesystem>
#include <stdexcept>

#include "engine/base/KDBException.h"
#include "engine/base/KDBTypes.h"

// The session settings must be set before SetConnected. With create set, any old file at the path
// is removed first and a new database is created.
TCursorTestDatabase::TCursorTestDatabase(const std::string& path, bool multiUser, bool create,
                                         const TKDBPassword& password, TKDBFileSystem* fileSystem) {
  Session.FPassword = password;
  Session.FFileSystem = fileSystem;
  Session.FDatabaseName = path;
  Session.FDatabaseFileName = path;
  Session.FMultiUser = multiUser;
  if (create) {
    std::filesystem::remove(path);
    Session.CreateDatabase();
  }
  Session.SetConnected(true);
}

TCursorTestDatabase::~TCursorTestDatabase() { Session.SetConnected(false); }

namespace {

// Empty parts are kept: "a::b" gives "a", "", "b", and an empty text gives one empty part.
std::vector<std::string> Split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

// "Name:VARCHAR(20)" gives type VARCHAR and size 20, while "Id:INTEGER" keeps size 0. A
// description without a colon makes parts.at(1) throw std::out_of_range, and an unknown type
// throws std::invalid_argument.
void AddField(TKDBFieldDefs& fields, const std::string& description) {
  const std::vector<std::string> parts = Split(description, ':');
  std::string type = parts.at(1);
  int32_t size = 0;
  if (const size_t open = type.find('('); open != std::string::npos) {
    size = std::stoi(type.substr(open + 1));
    type = type.substr(0, open);
  }
  const TKDBAdvancedFieldType advancedType = SqlNameToAdvancedFieldType(type);
  if (advancedType == aftUnknown) throw std::invalid_argument("unknown type " + type);
  fields.AddFieldDef(parts[0], advancedType, size);
}

void AddIndex(TKDBIndexDefs& indexes, const std::string& description) {
  const TKDBTestIndexOrder order = KDBTestIndexOrder(description);
  const std::vector<std::string> parts = Split(description, ':');
  auto& index = *indexes.AddCreated();
  index.FName = order.Name;
  // Every column of the index gets the same direction and the same case option, taken from the
  // description's options.
  index.AssignByNames(order.Columns, TKDBStringList(order.Columns.size(), order.Descending ? "DESC" : ""),
                      TKDBStringList(order.Columns.size(), order.CaseInsensitive ? "NO_CASE" : ""));
  // The unique option is searched for only among the parts after the column list.
  index.FUnique = std::find(parts.begin() + 2, parts.end(), "unique") != parts.end();
}

}  // namespace

// "ByCodeN:Code;N" gives the name ByCodeN and the columns Code and N. Options may follow in any
// order, and each one found switches its flag on.
TKDBTestIndexOrder KDBTestIndexOrder(const std::string& description) {
  const std::vector<std::string> parts = Split(description, ':');
  TKDBTestIndexOrder order{parts.at(0), Split(parts.at(1), ';')};
  for (size_t i = 2; i < parts.size(); ++i) {
    order.CaseInsensitive = order.CaseInsensitive || parts[i] == "ci";
    order.Descending = order.Descending || parts[i] == "desc";
  }
  return order;
}

// The comparison is reduced to −1, 0 or 1. A NULL on the left counts as lower and a NULL on the
// right as greater, so NULLs sort first; any other result counts as equal.
int KDBCompareColumn(const TKDBVariant& a, const TKDBVariant& b, bool caseInsensitive) {
  switch (a.Compare(b, false, caseInsensitive, false)) {
    case cmprLower:
    case cmprLeftNull: return -1;
    case cmprGreater:
    case cmprRightNull: return 1;
    default: return 0;
  }
}

void TCursorTestDatabase::CreateTable(const std::string& table, const std::vector<std::string>& fields,
                                      const std::vector<std::string>& indexes) {
  TKDBFieldDefs fieldDefs;
  for (const std::string& field : fields) AddField(fieldDefs, field);
  TKDBIndexDefs indexDefs;
  for (const std::string& index : indexes) AddIndex(indexDefs, index);
  TKDBLocalCursor cursor(Session);
  cursor.TableName = table;
  cursor.CreateTable(fieldDefs, indexDefs, {});
}

// The index name is set before the table is opened; an empty name means physical order.
std::unique_ptr<TKDBLocalCursor> TCursorTestDatabase::Open(const std::string& table, const std::string& indexName) {
  auto cursor = std::make_unique<TKDBLocalCursor>(Session);
  cursor->TableName = table;
  cursor->FIndexName = indexName;
  cursor->OpenTableByFieldDefs({}, {}, {});
  return cursor;
}

std::string KDBFieldText(const TKDBCursor& cursor, const std::string& field) {
  TKDBVariant value;
  cursor.GetFieldValue(value, cursor.VisibleFieldNo(field));
  // A NULL field comes back as the text "<null>".
  return value.IsNull() ? "<null>" : value.AsAnsiString();
}

void KDBSetFieldText(TKDBCursor& cursor, const std::string& field, const std::string& text) {
  TKDBVariant value;
  value.SetAsAnsiString(text);
  const int32_t fieldNo = cursor.VisibleFieldNo(field);
  // Writing to an unknown name throws, whereas KDBFieldText passes the field number on unchecked.
  if (fieldNo < 0) throw std::invalid_argument("no field " + field);
  cursor.SetFieldValue(value, fieldNo);
}

// Fields not in the map keep the values InternalInitRecord gave them. The map sets fields in name
// order, and a failed post is turned into an exception.
void KDBInsertRow(TKDBLocalCursor& cursor, const std::map<std::string, std::string>& values) {
  cursor.InternalInitRecord(cursor.RecordBuffer, true);
  for (const auto& [field, text] : values) KDBSetFieldText(cursor, field, text);
  cursor.InternalPost(true);
  if (cursor.FErrorCode != 0) throw EKDBEngineError(cursor.FErrorCode, cursor.FErrorMessage);
}

std::vector<std::string> KDBColumn(TKDBLocalCursor& cursor, const std::string& field) {
  std::vector<std::string> texts;
  // InternalFirst puts the cursor before the first row, so the first grmNext reads row 1; the walk
  // stops at the first result other than grrOK.
  cursor.InternalFirst();
  while (cursor.GetRecordBuffer(grmNext) == grrOK) texts.push_back(KDBFieldText(cursor, field));
  return texts;
}

std::vector<std::string> KDBColumnBackwards(TKDBLocalCursor& cursor, const std::string& field) {
  std::vector<std::string> texts;
  // InternalLast puts the cursor past the last row, so the walk goes backwards from the last row
  // through to the first.
  cursor.InternalLast();
  while (cursor.GetRecordBuffer(grmPrior) == grrOK) texts.push_back(KDBFieldText(cursor, field));
  return texts;
}
