#pragma once
// The conditions of one search over a table's rows: expression entries (the row must make the
// expression true) and key conditions on an index (the row's key, compared with a key over
// some leading columns of the index, must come out as Condition says). Key conditions are
// derived from the operands of a filter's top-level AND where an index can serve them; those a
// search walks an index for are taken out of their expressions for the length of the search
// and put back afterwards.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/base/KDBTypes.h"

class TKDBExpression;
class TKDBExprNode;
class TKDBFieldDefs;
class TKDBIndexDef;
class TKDBIndexDefs;

class TKDBScanSearchCondition {
 public:
  // With ExternalKeyRecordBuffer the key buffer belongs to the caller and is never freed here.
  explicit TKDBScanSearchCondition(bool externalKeyRecordBuffer = false)
      : FExternalKeyRecordBuffer(externalKeyRecordBuffer) {}
  TKDBScanSearchCondition(const TKDBScanSearchCondition&) = delete;
  TKDBScanSearchCondition& operator=(const TKDBScanSearchCondition&) = delete;

  // A copy of Source whose key buffer is its own.
  void Assign(const TKDBScanSearchCondition& source);
  // Drops an owned key buffer (KeyRecordBuffer becomes nil); an external one is only let go.
  void ClearKeyRecordBuffer();
  // A fresh owned key buffer of Size bytes, zeroed.
  uint8_t* AllocateKeyRecordBuffer(int32_t size);
  // A fresh owned key buffer laid out as a memory row image of FieldDefs, every field NULL.
  uint8_t* InitKeyRecordBuffer(const TKDBFieldDefs& fieldDefs);
  bool IsValid() const { return Expression != nullptr || IndexID != -1; }

  TKDBExpression* Expression = nullptr;  // not owned; nil for a key condition
  TKDBSearchCondition Condition = scNone;
  uint8_t* KeyRecordBuffer = nullptr;  // a memory row image whose key columns hold the key
  int32_t KeyRecordBufferSize = 0;
  int32_t KeyFieldCount = 0;
  int32_t IndexID = -1;
  bool CreatedFromExpression = false;
  // For each node that gave or extended the key: its expression and the node (pairwise); the
  // nodes a search takes out while it walks this key. A node whose key range also holds rows
  // it turns away (A < 5 with three-valued logic: the NULL keys) is not listed and keeps
  // testing the rows.
  std::vector<TKDBExpression*> ParentExpressions;
  std::vector<TKDBExprNode*> ParentExpressionNodes;
  bool FExternalKeyRecordBuffer;
  bool PartialCompare = false;

 private:
  std::vector<uint8_t> FOwnedKeyRecordBuffer;
};

class TKDBScanSearchConditionArray {
 public:
  // The numbers of conditions a search may choose are kept in a set of 0..255.
  static constexpr int32_t KMaxChosenConditionNo = 255;

  int32_t Count() const { return static_cast<int32_t>(Items.size()); }
  TKDBScanSearchCondition& operator[](int32_t itemNo) const { return *Items[static_cast<size_t>(itemNo)]; }

  // 10413 for a number out of range, 10414 for an empty slot.
  void Delete(int32_t itemNo);
  void AddExpression(TKDBExpression* expression);
  // Stores a copy; 10388 for a condition with neither expression nor index.
  void AddCondition(const TKDBScanSearchCondition& scanSearchCondition);

  // Appends the key conditions the expression entries offer on IndexDefs (only the session's
  // own temporary indexes) and extends every key condition on a multi-column index by
  // equalities of the expressions.
  void CreateIndexScanConditionsFromExpressions(const TKDBIndexDefs& indexDefs, int32_t sessionID);
  // Deletes the derived conditions the search does not use; the two chosen numbers (-1 for
  // none) follow their conditions.
  void RemoveUnusedConditionsCreatedFromExpressions(int32_t& scanConditionNo, int32_t& scanEndConditionNo);
  // Takes the nodes of the chosen conditions out of their expressions (each expression keeps
  // them aside, so nothing is freed or lost), and puts them back where they were. Only numbers
  // up to KMaxChosenConditionNo count as chosen; a condition beyond stays in its expression.
  // TKDBExtractedConditions pairs the two calls for a search.
  void ExtractChosenConditionsFromExpressions(int32_t scanConditionNo, int32_t scanEndConditionNo);
  void ReturnExtractedConditionsToExpressions(int32_t scanConditionNo, int32_t scanEndConditionNo);
  // The distinct chosen numbers that name a condition of the list and fit the chosen set.
  std::vector<int32_t> ChosenConditionNumbers(int32_t scanConditionNo, int32_t scanEndConditionNo) const;

  std::vector<std::unique_ptr<TKDBScanSearchCondition>> Items;

 private:
  void ExtendConditionFromExpressions(int32_t itemNo, const TKDBIndexDef& indexDef,
                                      const std::vector<TKDBExpression*>& expressions);
};

// The chosen conditions' nodes are out of their expressions for the life of this object and
// back when it ends, also when the search in between raises:
//
//   TKDBExtractedConditions extracted(conditions, scanConditionNo, scanEndConditionNo);
//   ... walk the index; an expression entry that IsEmpty passes every row ...
class TKDBExtractedConditions {
 public:
  TKDBExtractedConditions(TKDBScanSearchConditionArray& conditions, int32_t scanConditionNo,
                          int32_t scanEndConditionNo);
  ~TKDBExtractedConditions();
  TKDBExtractedConditions(const TKDBExtractedConditions&) = delete;
  TKDBExtractedConditions& operator=(const TKDBExtractedConditions&) = delete;

 private:
  TKDBScanSearchConditionArray& FConditions;
  int32_t FScanConditionNo;
  int32_t FScanEndConditionNo;
};
