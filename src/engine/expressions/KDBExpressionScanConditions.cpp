// The expression's side of a search's key conditions: which of its nodes are offered to the
// indexes, and taking the nodes a search walks an index for out of the tree and back.

#include <algorithm>

#include "engine/expressions/KDBExprNodes.h"
#include "engine/expressions/KDBExpressions.h"
#include "engine/expressions/KDBScanSearchCondition.h"
#include "engine/metadata/KDBIndexDef.h"

namespace {

bool IsKeyNode(const TKDBExprNode& node) {
  if (dynamic_cast<const TKDBExprNodeComparison*>(&node)) return true;
  return dynamic_cast<const TKDBExprNodeBoolean*>(&node) && (node.Operator == doISNULL || node.Operator == doISNOTNULL);
}

bool IsAndNode(const TKDBExprNode& node) {
  return node.Operator == doAND && dynamic_cast<const TKDBExprNodeBoolean*>(&node);
}

// Visits the nodes that can give a key, in tree order: Node itself, or the operands of AND
// nodes down from it. A condition under OR, NOT or a function never gives a key. Stops at the
// first visit that answers true, and answers whether one did.
template <typename TVisit>
bool VisitKeyNodes(TKDBExprNode* node, TVisit&& visit) {
  if (!node) return false;
  if (IsKeyNode(*node)) return visit(*node);
  if (!IsAndNode(*node)) return false;
  for (const auto& child : node->Children)
    if (VisitKeyNodes(child.get(), visit)) return true;
  return false;
}

}  // namespace

void TKDBExpression::CreateIndexScanConditions(const TKDBIndexDefs& indexDefs,
                                               TKDBScanSearchConditionArray& scanConditions, int32_t sessionID) {
  VisitKeyNodes(FRootExprNode.get(), [&](TKDBExprNode& node) {
    TryCreateIndexScanConditionsFromNode(node, indexDefs, scanConditions, sessionID);
    return false;
  });
}

void TKDBExpression::TryCreateIndexScanConditionsFromNode(TKDBExprNode& node, const TKDBIndexDefs& indexDefs,
                                                          TKDBScanSearchConditionArray& scanConditions,
                                                          int32_t sessionID) {
  for (int32_t i = 0; i < indexDefs.GetCount(); ++i) {
    const TKDBIndexDef& indexDef = *indexDefs.GetIndexDef(i);
    if (node.CanUseIndex(0, scNone, indexDef, sessionID)) node.AddAsIndexScanCondition(scanConditions, indexDef, *this);
  }
}

bool TKDBExpression::ExtendMultiFieldIndexCondition(TKDBScanSearchCondition& scanCondition,
                                                    const TKDBIndexDef& indexDef) {
  return VisitKeyNodes(FRootExprNode.get(), [&](TKDBExprNode& node) {
    return ExtendMultiFieldIndexConditionFromNode(node, scanCondition, indexDef);
  });
}

bool TKDBExpression::ExtendMultiFieldIndexConditionFromNode(TKDBExprNode& node, TKDBScanSearchCondition& scanCondition,
                                                            const TKDBIndexDef& indexDef) {
  if (scanCondition.KeyFieldCount >= indexDef.ColumnCount()) return false;
  if (!node.CanUseIndex(scanCondition.KeyFieldCount, scanCondition.Condition, indexDef, -1)) return false;
  return node.ExtendIndexScanCondition(scanCondition, indexDef, *this);
}

void TKDBExpression::RemoveExtractedNodes(const TKDBScanSearchConditionArray& scanConditions, int32_t scanConditionNo,
                                          int32_t scanEndConditionNo) {
  for (int32_t no : scanConditions.ChosenConditionNumbers(scanConditionNo, scanEndConditionNo)) {
    const TKDBScanSearchCondition& condition = scanConditions[no];
    for (size_t pair = 0; pair < condition.ParentExpressions.size(); ++pair)
      if (condition.ParentExpressions[pair] == this) TakeOutNode(condition.ParentExpressionNodes[pair]);
  }
}

void TKDBExpression::TakeOutNode(TKDBExprNode* node) {
  if (!FRootExprNode) return;
  if (FRootExprNode.get() == node) {
    FExtractedNodes.push_back(std::move(FRootExprNode));
    return;
  }
  auto& operands = FRootExprNode->Children;
  const auto found = std::find_if(operands.begin(), operands.end(), [&](const auto& p) { return p.get() == node; });
  if (found == operands.end()) return;
  if (FOperandOrder.empty())
    for (const auto& operand : operands) FOperandOrder.push_back(operand.get());
  FExtractedNodes.push_back(std::move(*found));
  operands.erase(found);
}

void TKDBExpression::AddNode(TKDBExprNode* node) {
  const auto found = std::find_if(FExtractedNodes.begin(), FExtractedNodes.end(),
                                  [&](const auto& p) { return p.get() == node; });
  if (found == FExtractedNodes.end()) return;
  TKDBExprNodePtr taken = std::move(*found);
  FExtractedNodes.erase(found);
  if (!FRootExprNode) {
    FRootExprNode = std::move(taken);
  } else {
    auto& operands = FRootExprNode->Children;
    operands.insert(operands.begin() + static_cast<std::ptrdiff_t>(ReturnPosition(node)), std::move(taken));
  }
  if (FExtractedNodes.empty()) FOperandOrder.clear();
}

// Before the first operand that came after Node originally; operands unknown to the original
// order count as last.
size_t TKDBExpression::ReturnPosition(const TKDBExprNode* node) const {
  auto rank = [&](const TKDBExprNode* n) {
    return static_cast<size_t>(std::find(FOperandOrder.begin(), FOperandOrder.end(), n) - FOperandOrder.begin());
  };
  const auto& operands = FRootExprNode->Children;
  const auto after = std::find_if(operands.begin(), operands.end(), [&](const auto& p) { return rank(p.get()) > rank(node); });
  return static_cast<size_t>(after - operands.begin());
}
