/*
 * Evaluates binary comparisons. Both children are evaluated and compared once through
 * TKDBVariant::Compare, using the node's three-valued-logic, case and partial-key flags; the
 * compare result is then mapped to a boolean for the operator. AdjustConstantTypes runs after the
 * base adjustment. It narrows a wide-text constant to 8-bit text when the other operand is a char,
 * string or GUID field. A node with a quantifier set refuses to evaluate here.
 */
#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExprNodes.h"

TKDBExprNodeComparison::TKDBExprNodeComparison(TKDBDataOperator op, bool caseInsensitive, bool partialKey,
                                               bool threeValueLogic)
    : TKDBExprNode(op, caseInsensitive, partialKey), F3ValueLogic(threeValueLogic) {}

void TKDBExprNodeComparison::AdjustConstantTypes() {
  TKDBExprNode::AdjustConstantTypes();
  if (Children.size() != 2) return;
  for (size_t f = 0; f < 2; ++f) {
    const auto* field = dynamic_cast<const TKDBExprNodeField*>(Children[f].get());
    TKDBExprNode& other = *Children[1 - f];
    // Each child gets a turn as the field, so the constant is matched on either side, e.g. both A
    // = N'x' and N'x' = A.
    if (!field || !IsConstNode(other) || !other.Value.IsWideStringDataType()) continue;
    // Casting the constant to bftVarchar makes both sides compare as 8-bit text, matching the
    // field's own storage.
    if (field->FFieldType == aftChar || field->FFieldType == aftString || field->FFieldType == aftGuid)
      other.Value.Cast(bftVarchar);
  }
}

const TKDBVariant& TKDBExprNodeComparison::GetDataValue() {
  // Any quantifier other than qUNDEFINED makes this evaluation throw instead of comparing.
  if (FQuantifier != qUNDEFINED)
    throw EKDBException(KDBErrSubqueryNotEvaluated);
  const TKDBVariant& left = Children[0]->GetDataValue();
  const TKDBVariant& right = Children[1]->GetDataValue();
  const TKDBCompareResult r = left.Compare(right, F3ValueLogic, FCaseInsensitive, FPartialKey);
  bool result = false;
  switch (Operator) {
    case doEQ: result = r == cmprEqual; break;
    // With three-valued logic, NE holds only for a definite lower or greater result, so any other
    // compare result gives false; without that logic, every non-equal result counts as true.
    case doNE: result = F3ValueLogic ? r == cmprLower || r == cmprGreater : r != cmprEqual; break;
    case doGT: result = r == cmprGreater; break;
    case doLT: result = r == cmprLower; break;
    case doGE: result = r == cmprEqual || r == cmprGreater; break;
    case doLE: result = r == cmprEqual || r == cmprLower; break;
    default: throw EKDBException(KDBErrUnknownComparisonOperator, {DataOperatorDisplayName(Operator)});
  }
  SetResultBoolean(result);
  return Value;
}

TKDBExprNodePtr TKDBExprNodeComparison::Clone() const {
  auto node = std::make_unique<TKDBExprNodeComparison>(Operator, FCaseInsensitive, FPartialKey, F3ValueLogic);
  node->FQuantifier = FQuantifier;
  CloneChildrenInto(*node);
  return node;
}
