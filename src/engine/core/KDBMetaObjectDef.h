#pragma once
// The common ground of table metadata: a named definition with an object ID, and an ordered,
// owning list of definitions. Fields, indexes and constraints derive from both.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class TKDBMetaObjectDef {
 public:
  virtual ~TKDBMetaObjectDef() = default;

  // Copies the definition's own fields; subclasses extend it with theirs.
  virtual void Assign(const TKDBMetaObjectDef& source);

  std::string FName;         // at most 255 characters; compared ignoring case
  int32_t FObjectID = -1;    // identity inside the database; -1 until assigned
  std::string FSchemaName;   // not stored
  int32_t FSchemaID = -1;    // not stored
};

class TKDBMetaObjectDefs {
 public:
  virtual ~TKDBMetaObjectDefs() = default;

  virtual int32_t GetCount() const;
  // Takes ownership of Def and appends it.
  virtual void Add(std::unique_ptr<TKDBMetaObjectDef> def);
  // Creates a definition of the list's own kind, appends it and returns it.
  virtual TKDBMetaObjectDef* AddCreated();
  // Frees the definition at Index.
  virtual void Delete(int32_t index);
  virtual void Insert(int32_t index, std::unique_ptr<TKDBMetaObjectDef> def);
  virtual void Move(int32_t curIndex, int32_t newIndex);
  virtual void Clear();

  TKDBMetaObjectDef* GetDef(int32_t index) const { return FDefsList.at(static_cast<size_t>(index)).get(); }
  int32_t GetDefNumberByObjectId(int32_t objectId) const;  // -1 when absent
  TKDBMetaObjectDef* GetDefByObjectId(int32_t objectId) const;  // nil when absent

 protected:
  // A fresh definition of the list's kind; the base list has none and raises 30339.
  virtual std::unique_ptr<TKDBMetaObjectDef> InternalAddCreated();
  virtual const char* ClassName() const { return "TKDBMetaObjectDefs"; }

  std::vector<std::unique_ptr<TKDBMetaObjectDef>> FDefsList;
  int32_t FLoadedItemCount = 0;  // the count read by the last load
};
