#pragma once
// The table component: the dataset over one stored table of a database, by name, with its
// index order, key searches and ranges.

#include <string>
#include <vector>

#include "components/KDBDataSet.h"

class TKDBTable : public TKDBDataSet {
 public:
  TKDBTable() = default;
  ~TKDBTable() override;

  // These can change only while the table is closed.
  const std::string& TableName() const { return FTableName; }
  void SetTableName(const std::string& name);
  bool Exclusive() const { return FExclusive; }
  void SetExclusive(bool value);
  // The index whose order the table follows; empty: the order rows were stored in. Changing it
  // while open re-reads the records in the new order.
  const std::string& IndexName() const { return FIndexName; }
  void SetIndexName(const std::string& name);
  // Whether the database named by DatabaseName holds a table named TableName; a closed database
  // is opened for the question (and its errors, such as a missing file, go on).
  bool Exists();

  // Key searches in the current index: the values of its leading fields, in index order.
  // FindKey moves to the first record whose key equals them (false: nothing moves);
  // FindNearest to the first whose key is equal or greater (or the last record).
  bool FindKey(const std::vector<TVariant>& keyValues);
  void FindNearest(const std::vector<TVariant>& keyValues);
  // Only the records whose key lies between the two (each inclusive; fewer values than index
  // fields compare only those); CancelRange shows all again.
  void SetRange(const std::vector<TVariant>& startValues, const std::vector<TVariant>& endValues);
  void CancelRange();

 protected:
  // A blank table name is refused before the database is touched.
  void InternalOpen() override;
  std::unique_ptr<TKDBLocalCursor> CreateHandle() override;

 private:
  // The key buffer of the cursor holding the values in the current index's leading fields.
  std::vector<uint8_t> KeyBuffer(const std::vector<TVariant>& keyValues, int32_t& keyFieldCount);
  bool GoToKey(const std::vector<TVariant>& keyValues, bool nearest);

  std::string FTableName;
  bool FExclusive = false;
  std::string FIndexName;
};
