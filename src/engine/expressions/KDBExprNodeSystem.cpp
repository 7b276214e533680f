/*
 * Evaluates system nodes and gives aggregate nodes their type. ROWNUM increments FRowNumValue on
 * each evaluation, and Clone copies that counter, so a clone continues from the same count.
 * LASTAUTOINC raises an error naming FTableName both when evaluated and when its type is asked.
 * Aggregates cannot be evaluated one value at a time here: GetDataValue always throws, and only
 * GetDataType and Clone do real work.
 */
#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExprNodes.h"

TKDBExprNodeSystem::TKDBExprNodeSystem(TKDBDataOperator op, std::string tableName, std::string columnName,
                                       bool inMemory)
    : TKDBExprNode(op), FTableName(std::move(tableName)), FColumnName(std::move(columnName)), FInMemory(inMemory) {}

namespace {

[[noreturn]] void RaiseNoTable(const std::string& tableName) {
  throw EKDBException(KDBErrLastAutoincNeedsTable, {tableName});
}

}  // namespace

const TKDBVariant& TKDBExprNodeSystem::GetDataValue() {
  switch (Operator) {
    // Pre-increment makes the first evaluation return 1.
    case doROWNUM: SetResultInteger(++FRowNumValue); break;
    // RaiseNoTable never returns, so no break is needed.
    case doLASTAUTOINC: RaiseNoTable(FTableName);
    default: throw EKDBException(KDBErrUnknownSystemOperator, {DataOperatorDisplayName(Operator)});
  }
  return Value;
}

TKDBAdvancedFieldType TKDBExprNodeSystem::GetDataType() const {
  // Asking for the type fails just as evaluation does.
  if (Operator == doLASTAUTOINC) RaiseNoTable(FTableName);
  return aftInteger;
}

TKDBExprNodePtr TKDBExprNodeSystem::Clone() const {
  auto node = std::make_unique<TKDBExprNodeSystem>(Operator, FTableName, FColumnName, FInMemory);
  node->FRowNumValue = FRowNumValue;
  CloneChildrenInto(*node);
  return node;
}

// ---- aggregates

const TKDBVariant& TKDBExprNodeAggregated::GetDataValue() {
  throw EKDBException(KDBErrAggregateNeedsRows, {DataOperatorDisplayName(Operator)});
}

TKDBAdvancedFieldType TKDBExprNodeAggregated::GetDataType() const {
  switch (Operator) {
    case doSUM: {
      const TKDBAdvancedFieldType type = Children[0]->GetDataType();
      // SUM keeps single, double, extended and currency types and widens every other type to
      // aftLargeint; a SUM over an aftInteger column reports aftLargeint.
      const bool floating = type == aftSingle || type == aftDouble || type == aftExtended || type == aftCurrency;
      return floating ? type : aftLargeint;
    }
    case doAVG: return aftDouble;
    case doMIN:
    case doMAX: return Children[0]->GetDataType();
    // Any aggregate not listed above reports aftInteger.
    default: return aftInteger;
  }
}

TKDBExprNodePtr TKDBExprNodeAggregated::Clone() const {
  // The distinct flag is carried into the copy along with the operator.
  auto node = std::make_unique<TKDBExprNodeAggregated>(Operator, distinct);
  CloneChildrenInto(*node);
  return node;
}
