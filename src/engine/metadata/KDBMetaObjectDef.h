#pragma once
// The common ground of table metadata: a named definition with an object ID, and an ordered,
// owning list of definitions. Fields, indexes and constraints derive from both.
//
// Stored form of a definition's own part: the name as a length byte and its bytes, then the
// object ID (int32). Stored form of a list: the count of stored definitions (int32), then each
// definition. Schema name and schema ID are not stored.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct TKDBErrorCode;

class TKDBStream;

class TKDBMetaObjectDef {
 public:
  virtual ~TKDBMetaObjectDef() = default;

  // Copies the definition's own fields; subclasses extend it with theirs.
  virtual void Assign(const TKDBMetaObjectDef& source);
  virtual void LoadFromStream(TKDBStream& stream);
  virtual void SaveToStream(TKDBStream& stream) const;

  std::string FName;         // at most 255 bytes; compared ignoring case
  int32_t FObjectID = -1;    // identity inside the database; -1 until assigned
  std::string FSchemaName;   // not stored
  int32_t FSchemaID = -1;    // not stored
};

class TKDBMetaObjectDefs {
 public:
  TKDBMetaObjectDefs() = default;
  TKDBMetaObjectDefs(const TKDBMetaObjectDefs&) = delete;
  TKDBMetaObjectDefs& operator=(const TKDBMetaObjectDefs&) = delete;
  virtual ~TKDBMetaObjectDefs() = default;

  virtual int32_t GetCount() const;
  // Takes ownership of Def and appends it.
  virtual void Add(std::unique_ptr<TKDBMetaObjectDef> def);
  // Creates a definition of the list's own kind, appends it and returns it.
  virtual TKDBMetaObjectDef* AddCreated();
  // Replaces the list with the stored one. A failed load leaves the definitions read whole so
  // far; the one being read when it failed is dropped.
  virtual void LoadFromStream(TKDBStream& stream);
  virtual void SaveToStream(TKDBStream& stream) const;
  // Replaces the list with copies of Source's definitions, in order. A name already in the
  // list raises the list's duplicate-name error (unnamed definitions never clash).
  virtual void Assign(const TKDBMetaObjectDefs& source);
  // Frees the definition at Index.
  virtual void Delete(int32_t index);
  virtual void Insert(int32_t index, std::unique_ptr<TKDBMetaObjectDef> def);
  virtual void Move(int32_t curIndex, int32_t newIndex);
  virtual void Clear();

  TKDBMetaObjectDef* GetDef(int32_t index) const { return FDefsList.at(static_cast<size_t>(index)).get(); }
  // Lookups by name compare the names upper-cased in the user's locale; the first match wins.
  int32_t GetDefNumberByName(const std::string& name) const;    // -1 when absent
  TKDBMetaObjectDef* GetDefByName(const std::string& name) const;  // nil when absent
  int32_t GetDefNumberByObjectId(int32_t objectId) const;        // -1 when absent
  TKDBMetaObjectDef* GetDefByObjectId(int32_t objectId) const;   // nil when absent
  // The count read by the last load.
  int32_t LoadedItemCount() const { return FLoadedItemCount; }

 protected:
  // A fresh definition of the list's kind; the base list has none and raises 30339.
  virtual std::unique_ptr<TKDBMetaObjectDef> InternalAddCreated();
  virtual const char* ClassName() const { return "TKDBMetaObjectDefs"; }
  // What Assign raises for a name that is already in the list: 10424 "Duplicate field name %s"
  // unless the list holds definitions of another kind.
  virtual const TKDBErrorCode& DuplicateNameError() const;
  // A fresh definition to receive a copy of Source (Assign); by default of the list's kind.
  virtual std::unique_ptr<TKDBMetaObjectDef> CreateDefLike(const TKDBMetaObjectDef& source);
  // Whether the definition belongs to the stored list.
  virtual bool IsStoredDef(const TKDBMetaObjectDef&) const { return true; }
  // One definition of the stored list; by default the definition's own stored form.
  virtual void SaveDefToStream(TKDBStream& stream, const TKDBMetaObjectDef& def) const;
  virtual std::unique_ptr<TKDBMetaObjectDef> LoadDefFromStream(TKDBStream& stream);

  std::vector<std::unique_ptr<TKDBMetaObjectDef>> FDefsList;
  int32_t FLoadedItemCount = 0;  // the count read by the last load
};
