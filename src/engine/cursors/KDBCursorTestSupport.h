#pragma once
// Test helpers for cursors: a database file with a connected session, tables made from short
// field and index descriptions, rows written and read as texts.

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/cursors/KDBLocalCursor.h"
#include "engine/sessions/KDBLocalSession.h"

// A new database file (replacing one) and a session connected to it; enciphered with a password,
// its files reached through the file system given.
class TCursorTestDatabase {
 public:
  explicit TCursorTestDatabase(const std::string& path, bool multiUser = false, bool create = true,
                               const TKDBPassword& password = {}, TKDBFileSystem* fileSystem = &KDBOSFileSystem());
  ~TCursorTestDatabase();

  // Fields "Name:TYPE[(SIZE)]" (TYPE as SQL names it: VARCHAR, INTEGER, DATE, ...); indexes
  // "Name:Field[;Field...][:unique][:ci][:desc]".
  void CreateTable(const std::string& table, const std::vector<std::string>& fields,
                   const std::vector<std::string>& indexes = {});
  std::unique_ptr<TKDBLocalCursor> Open(const std::string& table, const std::string& indexName = "");

  TKDBLocalSession Session;
};

// The value of a visible field as text ("<null>" for NULL), and set from text (empty: NULL).
std::string KDBFieldText(const TKDBCursor& cursor, const std::string& field);
void KDBSetFieldText(TKDBCursor& cursor, const std::string& field, const std::string& text);

// Inserts a row of field texts; raises EKDBEngineError when the post fails.
void KDBInsertRow(TKDBLocalCursor& cursor, const std::map<std::string, std::string>& values);
// The field's texts of every visible row, from the first, in the cursor's order.
std::vector<std::string> KDBColumn(TKDBLocalCursor& cursor, const std::string& field);
// The same from the last row backwards.
std::vector<std::string> KDBColumnBackwards(TKDBLocalCursor& cursor, const std::string& field);

// An index as the test database's descriptions give it: "Name:Field[;Field...][:unique][:ci][:desc]".
struct TKDBTestIndexOrder {
  std::string Name;
  std::vector<std::string> Columns;
  bool CaseInsensitive = false;
  bool Descending = false;
};
TKDBTestIndexOrder KDBTestIndexOrder(const std::string& description);
// How two values of one column compare as a filter and an index compare them, NULL first: -1, 0 or 1.
int KDBCompareColumn(const TKDBVariant& a, const TKDBVariant& b, bool caseInsensitive);
