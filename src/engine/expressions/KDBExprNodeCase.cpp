/*
 * Evaluates CASE and COALESCE over one child list. For COALESCE every child is a candidate; for
 * CASE an optional input comes first, then WHEN/THEN pairs, then an optional ELSE last.
 * ChooseResult points at the chosen child's variant or gives nullptr, and GetDataValue copies that
 * into Value. GetDataType folds the types of the result children only.
 */
#include "engine/base/KDBCommonType.h"
#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExprNodes.h"

TKDBExprNodeCase::TKDBExprNodeCase(bool isCoalesce, bool hasInput, bool hasElse)
    : TKDBExprNode(doUNDEFINED),
      FIsCoalesceExpression(isCoalesce),
      FHasInputExpression(hasInput),
      FHasElseResultExpression(hasElse) {}

const TKDBVariant* TKDBExprNodeCase::ChooseResult() {
  if (FIsCoalesceExpression) {
    for (auto& item : Children) {
      const TKDBVariant& value = item->GetDataValue();
      // COALESCE returns the first non-NULL child; children after it are not evaluated.
      if (!value.IsNull()) return &value;
    }
    return nullptr;
  }
  const size_t first = FHasInputExpression ? 1 : 0;
  // end stops before the ELSE child so the pair loop never treats it as a WHEN.
  const size_t end = Children.size() - (FHasElseResultExpression ? 1 : 0);
  const TKDBVariant* input = FHasInputExpression ? &Children[0]->GetDataValue() : nullptr;
  // i + 1 < end keeps each WHEN paired with its THEN: with input, two pairs and ELSE, six children
  // give first 1, end 5, and i takes 1 and 3.
  for (size_t i = first; i + 1 < end; i += 2) {
    const TKDBVariant& when = Children[i]->GetDataValue();
    bool hit = false;
    if (input) {
      // A simple CASE tests the input against each WHEN for equality.
      hit = input->Compare(when, false, true, false) == cmprEqual;
    } else {
      // A searched CASE raises on a NULL condition instead of treating it as false.
      if (when.IsNull()) throw EKDBException(KDBErrValueIsNull);
      hit = when.AsBoolean();
    }
    // The first matching pair wins; its THEN child is evaluated only then.
    if (hit) return &Children[i + 1]->GetDataValue();
  }
  return FHasElseResultExpression ? &Children.back()->GetDataValue() : nullptr;
}

const TKDBVariant& TKDBExprNodeCase::GetDataValue() {
  const TKDBVariant* result = ChooseResult();
  if (result) Value.Assign(*result, false);
  else Value.Clear(Value.DataType());
  return Value;
}

TKDBAdvancedFieldType TKDBExprNodeCase::GetDataType() const {
  std::vector<const TKDBExprNode*> results;
  if (FIsCoalesceExpression) {
    for (const auto& item : Children) results.push_back(item.get());
  } else {
    const size_t end = Children.size() - (FHasElseResultExpression ? 1 : 0);
    // The THEN children sit at index 2, 4, … with an input and at 1, 3, … without one.
    for (size_t i = FHasInputExpression ? 2 : 1; i < end; i += 2) results.push_back(Children[i].get());
    if (FHasElseResultExpression) results.push_back(Children.back().get());
  }
  TKDBAdvancedFieldType type = aftUnknown;
  for (size_t i = 0; i < results.size(); ++i) {
    const TKDBAdvancedFieldType resultType = results[i]->GetDataType();
    type = i == 0 ? resultType : CommonAdvancedFieldType(type, resultType, false);
  }
  if (type == aftUnknown) throw EKDBException(KDBErrCannotDetermineType);
  return type;
}

TKDBExprNodePtr TKDBExprNodeCase::Clone() const {
  auto node = std::make_unique<TKDBExprNodeCase>(FIsCoalesceExpression, FHasInputExpression, FHasElseResultExpression);
  CloneChildrenInto(*node);
  return node;
}
