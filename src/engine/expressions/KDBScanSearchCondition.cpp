/*
 * The scan conditions that may drive an index search, kept in an owning list. A condition holds a
 * key row image in its own buffer or in an outside one. CreateIndexScanConditionsFromExpressions
 * has each expression entry add index conditions, and multi-column conditions are extended
 * afterwards. RemoveUnusedConditionsCreatedFromExpressions drops derived conditions other than the
 * chosen start and end ones. While a search runs, TKDBExtractedConditions takes the chosen
 * conditions out of their expressions and puts them back when it is destroyed.
 */
#include "engine/expressions/KDBScanSearchCondition.h"

#include <algorithm>
#include <cstring>

#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExpressions.h"
#include "engine/metadata/KDBIndexDef.h"
#include "engine/metadata/KDBRecordBuffer.h"

// ---- one condition

void TKDBScanSearchCondition::Assign(const TKDBScanSearchCondition& source) {
  // Self-assignment would otherwise clear the key buffer before copying it.
  if (&source == this) return;
  Condition = source.Condition;
  ClearKeyRecordBuffer();
  // The copy is always made into a buffer of its own, even when the source's buffer is outside.
  if (source.KeyRecordBuffer) {
    uint8_t* key = AllocateKeyRecordBuffer(source.KeyRecordBufferSize);
    if (source.KeyRecordBufferSize > 0) std::memcpy(key, source.KeyRecordBuffer, static_cast<size_t>(source.KeyRecordBufferSize));
  }
  // The size is copied even when the source has no buffer.
  KeyRecordBufferSize = source.KeyRecordBufferSize;
  KeyFieldCount = source.KeyFieldCount;
  IndexID = source.IndexID;
  Expression = source.Expression;
  CreatedFromExpression = source.CreatedFromExpression;
  PartialCompare = source.PartialCompare;
  ParentExpressions = source.ParentExpressions;
  ParentExpressionNodes = source.ParentExpressionNodes;
}

void TKDBScanSearchCondition::ClearKeyRecordBuffer() {
  KeyRecordBuffer = nullptr;
  FOwnedKeyRecordBuffer = {};
}

uint8_t* TKDBScanSearchCondition::AllocateKeyRecordBuffer(int32_t size) {
  // A negative size gives an empty buffer, while KeyRecordBufferSize still records the given
  // value.
  FOwnedKeyRecordBuffer.assign(static_cast<size_t>(std::max(size, 0)), 0);
  FExternalKeyRecordBuffer = false;
  KeyRecordBuffer = FOwnedKeyRecordBuffer.data();
  KeyRecordBufferSize = size;
  return KeyRecordBuffer;
}

uint8_t* TKDBScanSearchCondition::InitKeyRecordBuffer(const TKDBFieldDefs& fieldDefs) {
  // The buffer is sized for the memory layout of fieldDefs and initialized as a row image of it.
  uint8_t* key = AllocateKeyRecordBuffer(fieldDefs.GetMemoryRecordBufferSize());
  InitMemRecordBuffer(fieldDefs, key);
  return key;
}

// ---- the list

void TKDBScanSearchConditionArray::Delete(int32_t itemNo) {
  // The range is checked first, then whether the slot holds a condition.
  if (itemNo < 0 || itemNo >= Count()) throw EKDBException(KDBErrInvalidScanConditionNo, {itemNo, Count()});
  if (!Items[static_cast<size_t>(itemNo)]) throw EKDBException(KDBErrScanConditionMissing);
  Items.erase(Items.begin() + itemNo);
}

void TKDBScanSearchConditionArray::AddExpression(TKDBExpression* expression) {
  auto condition = std::make_unique<TKDBScanSearchCondition>();
  // The condition carries only an expression, which serves later as a source for derivation.
  condition->Expression = expression;
  Items.push_back(std::move(condition));
}

void TKDBScanSearchConditionArray::AddCondition(const TKDBScanSearchCondition& scanSearchCondition) {
  // An invalid condition is rejected before anything is appended; its IndexID and the current
  // count go into the error.
  if (!scanSearchCondition.IsValid())
    throw EKDBException(KDBErrInvalidScanCondition, {scanSearchCondition.IndexID, Count()});
  auto condition = std::make_unique<TKDBScanSearchCondition>();
  condition->Assign(scanSearchCondition);
  Items.push_back(std::move(condition));
}

// Derivation appends to the list while it is walked: only the entries present at the start are
// asked, and the key conditions are extended once all of them are in.
void TKDBScanSearchConditionArray::CreateIndexScanConditionsFromExpressions(const TKDBIndexDefs& indexDefs,
                                                                            int32_t sessionID) {
  // The count is fixed before the loop, so conditions that the expressions append are not walked
  // as sources.
  const int32_t entryCount = Count();
  std::vector<TKDBExpression*> expressions;
  for (int32_t i = 0; i < entryCount; ++i) {
    if (TKDBExpression* expression = (*this)[i].Expression) {
      expression->CreateIndexScanConditions(indexDefs, *this, sessionID);
      expressions.push_back(expression);
    }
  }
  if (expressions.empty()) return;
  // This pass runs to the grown Count() so that it reaches the newly derived conditions.
  // Expression entries are skipped.
  for (int32_t i = 0; i < Count(); ++i) {
    const TKDBScanSearchCondition& condition = (*this)[i];
    if (condition.Expression) continue;
    // A condition whose IndexID names no index in indexDefs is left as it is.
    if (const auto* indexDef = static_cast<const TKDBIndexDef*>(indexDefs.GetDefByObjectId(condition.IndexID)))
      ExtendConditionFromExpressions(i, *indexDef, expressions);
  }
}

// Passes over the expressions until one finds nothing more: each success sets one more key
// column, so the passes end at the index's column count at the latest.
void TKDBScanSearchConditionArray::ExtendConditionFromExpressions(int32_t itemNo, const TKDBIndexDef& indexDef,
                                                                  const std::vector<TKDBExpression*>& expressions) {
  // An index with fewer than two columns has no further column to extend.
  if (indexDef.ColumnCount() < 2) return;
  TKDBScanSearchCondition& condition = (*this)[itemNo];
  bool extended = true;
  while (extended) {
    // any_of stops at the first expression that succeeds, so each pass extends at most one column;
    // the loop ends after a pass in which none succeeds.
    extended = std::any_of(expressions.begin(), expressions.end(), [&](TKDBExpression* expression) {
      return expression->ExtendMultiFieldIndexCondition(condition, indexDef);
    });
  }
}

void TKDBScanSearchConditionArray::RemoveUnusedConditionsCreatedFromExpressions(int32_t& scanConditionNo,
                                                                                int32_t& scanEndConditionNo) {
  for (int32_t i = 0; i < Count();) {
    if (!(*this)[i].CreatedFromExpression || i == scanConditionNo || i == scanEndConditionNo) {
      // i advances only past kept entries; after a deletion, the next entry moves into slot i.
      ++i;
      continue;
    }
    Delete(i);
    // The chosen numbers are shifted so they keep naming the same entries: with the start at 5,
    // deleting entry 2 makes it 4.
    if (scanConditionNo > i) --scanConditionNo;
    if (scanEndConditionNo > i) --scanEndConditionNo;
  }
}

std::vector<int32_t> TKDBScanSearchConditionArray::ChosenConditionNumbers(int32_t scanConditionNo,
                                                                          int32_t scanEndConditionNo) const {
  std::vector<int32_t> numbers;
  for (int32_t no : {scanConditionNo, scanEndConditionNo}) {
    // Numbers out of range or above KMaxChosenConditionNo are skipped. When start and end are the
    // same condition, it is listed once, so its nodes are not returned twice.
    const bool chosen = no >= 0 && no < Count() && no <= KMaxChosenConditionNo;
    if (chosen && std::find(numbers.begin(), numbers.end(), no) == numbers.end()) numbers.push_back(no);
  }
  return numbers;
}

void TKDBScanSearchConditionArray::ExtractChosenConditionsFromExpressions(int32_t scanConditionNo,
                                                                         int32_t scanEndConditionNo) {
  for (int32_t i = 0; i < Count(); ++i) {
    if (TKDBExpression* expression = (*this)[i].Expression)
      expression->RemoveExtractedNodes(*this, scanConditionNo, scanEndConditionNo);
  }
}

void TKDBScanSearchConditionArray::ReturnExtractedConditionsToExpressions(int32_t scanConditionNo,
                                                                         int32_t scanEndConditionNo) {
  // ParentExpressions and ParentExpressionNodes are read as parallel lists: each node goes back
  // into the expression at the same index.
  for (int32_t no : ChosenConditionNumbers(scanConditionNo, scanEndConditionNo)) {
    const TKDBScanSearchCondition& condition = (*this)[no];
    for (size_t pair = 0; pair < condition.ParentExpressions.size(); ++pair)
      condition.ParentExpressions[pair]->AddNode(condition.ParentExpressionNodes[pair]);
  }
}

// ---- extraction for the length of a search

TKDBExtractedConditions::TKDBExtractedConditions(TKDBScanSearchConditionArray& conditions, int32_t scanConditionNo,
                                                 int32_t scanEndConditionNo)
    : FConditions(conditions), FScanConditionNo(scanConditionNo), FScanEndConditionNo(scanEndConditionNo) {
  try {
    FConditions.ExtractChosenConditionsFromExpressions(FScanConditionNo, FScanEndConditionNo);
  } catch (...) {
    // A partial extraction is undone before the error is rethrown, since the destructor does not
    // run when the constructor throws.
    FConditions.ReturnExtractedConditionsToExpressions(FScanConditionNo, FScanEndConditionNo);
    throw;
  }
}

TKDBExtractedConditions::~TKDBExtractedConditions() {
  // The extracted nodes are returned on every exit from the search scope.
  FConditions.ReturnExtractedConditionsToExpressions(FScanConditionNo, FScanEndConditionNo);
}
