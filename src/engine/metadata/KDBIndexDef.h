#pragma once
// Index definitions of a table.
//
// Stored form of an index (after the name and object ID of every definition): index type (1
// byte), unique (1), primary (1), column count C (int32), root page number (int32), then C
// columns, each: the field name as a length byte and its bytes, descending (1), case-insensitive
// (1), maximum indexed size (int32). Temporary indexes are never stored: the stored list holds
// and counts only the others, and a loaded definition is never temporary.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/metadata/KDBMetaObjectDef.h"

class TKDBFieldDefs;

// Lists of names and order or case keywords, as the index lookups take them.
using TKDBStringList = std::vector<std::string>;

// One column of an index key.
struct TKDBIndexColumn {
  std::string FFieldName;
  bool FDescending = false;
  bool FCaseInsensitive = false;
  // Bytes of the column's value kept in a key (see the key format of the B-tree).
  int32_t FMaxIndexedSize = 20;
};

enum TKDBIndexType : uint8_t {
  itBTree = 0,
  itAnotherOne = 1,
};

class TKDBIndexDef : public TKDBMetaObjectDef {
 public:
  void Assign(const TKDBMetaObjectDef& source) override;
  void LoadFromStream(TKDBStream& stream) override;
  void SaveToStream(TKDBStream& stream) const override;

  // One column per field name: the name as written, descending for "DESC", case-insensitive
  // for "NO_CASE", maximum indexed size 20. The three lists must be equally long (10278 for
  // the first two, 10279 for the first and the third).
  void AssignByNames(const TKDBStringList& fieldNames, const TKDBStringList& ascDescList,
                     const TKDBStringList& caseSensitivityList);

  int32_t ColumnCount() const { return static_cast<int32_t>(FIndexColumns.size()); }
  // Grows the columns with fresh ones or drops those beyond Count.
  void SetColumnCount(int32_t count);
  TKDBIndexColumn& Column(int32_t index) { return FIndexColumns.at(static_cast<size_t>(index)); }
  const TKDBIndexColumn& Column(int32_t index) const { return FIndexColumns.at(static_cast<size_t>(index)); }

  TKDBIndexType FIndexType = itBTree;
  std::vector<TKDBIndexColumn> FIndexColumns;  // key columns in key order
  bool FUnique = false;
  bool FPrimary = false;
  int32_t FRootPageNo = -1;  // first page of the index's B-tree
  bool FTemporary = false;   // built on demand for one session, never stored
  int32_t FSessionID = -1;   // the owning session of a temporary index
  int32_t FTableState = 0;   // the table state a temporary index was built at
  bool FNeedRebuild = false;
};

class TKDBIndexDefs : public TKDBMetaObjectDefs {
 public:
  TKDBIndexDef* AddCreated() override;
  virtual TKDBIndexDef* GetIndexDef(int32_t index) const;
  // Replaces the definition at Index, freeing the old one.
  virtual void SetIndexDef(int32_t index, std::unique_ptr<TKDBIndexDef> def);
  // The first index of that name, ignoring case; nil when none.
  TKDBIndexDef* GetIndexDefByName(const std::string& name) const {
    return static_cast<TKDBIndexDef*>(GetDefByName(name));
  }

  // The object ID of the first index, in list order, that serves the key (FieldNames with
  // "ASC"/"DESC" and "CASE"/"NO_CASE" per name) for SessionID; -1 when none. An index serves
  // it when it has at least as many columns, is not temporary or is SessionID's own, and each
  // requested column matches by name (ignoring case), by order, and by case: "NO_CASE" always
  // asks for a case-insensitive column, "CASE" a case-sensitive one only for a text field.
  // Nil lists raise "Nil pointer occured" (10389, 10390, 10391); lists of different lengths
  // raise 10276 (names against orders) and 10277 (names against case entries).
  int32_t FindIndex(const TKDBStringList* fieldNames, const TKDBStringList* ascDescList,
                    const TKDBStringList* caseSensitivityList, int32_t sessionID,
                    const TKDBFieldDefs& fieldDefs) const;
  bool IsIndexExists(const TKDBStringList* fieldNames, const TKDBStringList* ascDescList,
                     const TKDBStringList* caseSensitivityList, int32_t sessionID,
                     const TKDBFieldDefs& fieldDefs) const {
    return FindIndex(fieldNames, ascDescList, caseSensitivityList, sessionID, fieldDefs) != -1;
  }

 protected:
  std::unique_ptr<TKDBMetaObjectDef> InternalAddCreated() override;
  const char* ClassName() const override { return "TKDBIndexDefs"; }
  // 10426 "Duplicate index name %s".
  const TKDBErrorCode& DuplicateNameError() const override;
  bool IsStoredDef(const TKDBMetaObjectDef& def) const override {
    return !static_cast<const TKDBIndexDef&>(def).FTemporary;
  }
};
