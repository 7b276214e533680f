// Index key conditions drawn from expression nodes: which comparisons and IS [NOT] NULL tests
// an index can serve, and the keys they give.
//
// A key condition stands for its nodes while a search walks the key: the search takes them
// out of their expressions, so the key must select exactly the rows the nodes would pass. The
// rules below keep to that: a value the key cannot hold as the row test sees it (a text longer
// than the field, measured as the field stores it; a number or date that changes when
// converted to the field's type; a prefix match; another case rule) gives no key. NULL keys
// sort before every value, as NULL does in a comparison without three-valued logic; where the
// comparison has that logic, see AddKeyValue.

#include <string>

#include "engine/base/KDBCommonType.h"
#include "engine/base/KDBException.h"
#include "engine/base/KDBValueImage.h"
#include "engine/expressions/KDBExprCursor.h"
#include "engine/expressions/KDBExprNodes.h"
#include "engine/expressions/KDBScanSearchCondition.h"
#include "engine/metadata/KDBFieldValue.h"
#include "engine/metadata/KDBIndexDef.h"
#include "platform/locale/Collation.h"

namespace {

bool IsUpperOrLower(const TKDBExprNode& node) {
  return (node.Operator == doUPPER || node.Operator == doLOWER) &&
         dynamic_cast<const TKDBExprNodeStringFunction*>(&node) != nullptr;
}

bool IsRowField(const TKDBExprNode& node) {
  const auto* field = dynamic_cast<const TKDBExprNodeField*>(&node);
  return field && !field->FGetFromParent;
}

// The operator as seen from the right operand: 5 < A is A > 5.
TKDBDataOperator MirroredOperator(TKDBDataOperator op) {
  switch (op) {
    case doGT: return doLT;
    case doLT: return doGT;
    case doGE: return doLE;
    case doLE: return doGE;
    default: return op;
  }
}

// How a row's key must compare with the key for Operator (seen from the field) in the order
// of an index column that runs the given way; scNone for an operator no key can express.
TKDBSearchCondition SearchConditionFor(TKDBDataOperator op, bool descending) {
  switch (op) {
    case doEQ: return scEqual;
    case doGT: return descending ? scLower : scGreater;
    case doLT: return descending ? scGreater : scLower;
    case doGE: return descending ? scLowerEqual : scGreaterEqual;
    case doLE: return descending ? scGreaterEqual : scLowerEqual;
    default: return scNone;
  }
}

// Index columns name the table's fields; a bound field node is matched by its field's own
// name, whatever letter case the filter wrote it in.
bool FieldServesIndexColumn(const TKDBExprNodeField& field, int32_t columnNo, const TKDBIndexDef& indexDef,
                            int32_t sessionID) {
  if (columnNo < 0 || columnNo >= indexDef.ColumnCount()) return false;
  const std::string& name =
      field.LCursor && field.FFieldNo >= 0 ? field.LCursor->ExprFieldDefs().GetFieldDef(field.FFieldNo)->FName
                                           : field.FFieldName;
  if (AnsiUpperCase(name) != AnsiUpperCase(indexDef.Column(columnNo).FFieldName)) return false;
  return columnNo > 0 || !indexDef.FTemporary || indexDef.FSessionID == sessionID;
}

// The kinds of order a comparison may follow: texts by the collation, numbers, points in time.
enum class TOrderKind { Text, Number, Time, Other };

TOrderKind OrderKindOf(TKDBBaseFieldType type) {
  if (IsStringBaseType(type)) return TOrderKind::Text;
  if (IsNumericBaseType(type) || type == bftLogical) return TOrderKind::Number;
  return IsDateTimeBaseType(type) ? TOrderKind::Time : TOrderKind::Other;
}

// Whether the row test, comparing a field of FieldType with a value of ValueType in their
// common type, orders as the field's index does. A number compared with a quoted number
// compares as text ('10' < '9'), a text field compared with a date as dates: the index's order
// is another one, and its key would select other rows.
bool ComparesInOrderOf(TKDBBaseFieldType fieldType, TKDBBaseFieldType valueType) {
  const TKDBBaseFieldType common = CommonBaseFieldType(fieldType, valueType, true);
  const TOrderKind kind = OrderKindOf(fieldType);
  return common != bftUnknown && kind != TOrderKind::Other && OrderKindOf(common) == kind;
}

// Whether Value, converted to the field's type for the key, still compares equal to itself
// as the row test compares: otherwise the key would select other rows (A = 5.5 on an integer
// field, a date-time on a date field). A value that does not convert gives no key; the row
// test then raises its conversion error.
bool KeyHoldsValue(const TKDBVariant& value, TKDBBaseFieldType fieldType, bool caseInsensitive) {
  if (value.IsNull() || value.DataType() == fieldType) return true;
  if (!ComparesInOrderOf(fieldType, value.DataType())) return false;
  try {
    TKDBVariant key;
    key.Assign(value, true);
    key.Cast(fieldType);
    return key.Compare(value, false, caseInsensitive, false) == cmprEqual;
  } catch (const EKDBException&) {
    return false;
  }
}

// A fresh condition on IndexDef whose key is a row of the field's cursor, every field NULL.
void StartKeyCondition(TKDBScanSearchCondition& condition, const TKDBExprNodeField& field,
                       const TKDBIndexDef& indexDef) {
  condition.InitKeyRecordBuffer(field.LCursor->ExprFieldDefs());
  condition.IndexID = indexDef.FObjectID;
  condition.CreatedFromExpression = true;
}

}  // namespace

// ---- every node

bool TKDBExprNode::CanUseNodeAsField(const TKDBExprNode& node) {
  if (IsRowField(node)) return true;
  if (!IsUpperOrLower(node) || node.Children.empty() || !IsRowField(*node.Children[0])) return false;
  // The function compares texts; a key on a date or a number would order them otherwise. A
  // case-insensitive key of wide text folds the letters a-z only, where the function maps every
  // letter ("č" to "Č"): only 8-bit text keys, which ignore case by the collation, agree.
  return IsAnsiStringType(static_cast<const TKDBExprNodeField&>(*node.Children[0]).FBaseFieldType);
}

bool TKDBExprNode::CanUseNodeAsConst(const TKDBExprNode& node) {
  if (IsConstNode(node)) return true;
  const auto* field = dynamic_cast<const TKDBExprNodeField*>(&node);
  return field && field->FGetFromParent;
}

void TKDBExprNode::SetKeyValue(const TKDBVariant& value, const TKDBExprCursor& cursor,
                               TKDBScanSearchCondition& scanCondition, int32_t fieldNo) {
  // An empty text never arrives here as a value: the parser reads '' as NULL and a row stores
  // an empty text as NULL, so a NULL key column stands for both, as in the row test.
  SetFieldValue(value, cursor.ExprVisibleFieldDefs(), cursor.ExprFieldDefs(), fieldNo, true,
                scanCondition.KeyRecordBuffer);
  ++scanCondition.KeyFieldCount;
}

void TKDBExprNode::AddKeyValueToScanCondition(const TKDBVariant& value, const TKDBExprCursor& cursor,
                                              TKDBScanSearchCondition& scanCondition, TKDBExpression& expression,
                                              int32_t fieldNo) {
  SetKeyValue(value, cursor, scanCondition, fieldNo);
  scanCondition.ParentExpressions.push_back(&expression);
  scanCondition.ParentExpressionNodes.push_back(this);
}

// ---- constants

bool TKDBExprNodeConst::IsUpperCase() const {
  if (Value.IsNull() || !Value.IsStringDataType()) return false;
  if (Value.IsWideStringDataType()) {
    const std::u16string text = Value.AsWideString();
    return WideUpperCase(text) == text;
  }
  const std::string text = Value.AsAnsiString();
  return AnsiUpperCase(text) == text;
}

bool TKDBExprNodeConst::IsLowerCase() const {
  if (Value.IsNull() || !Value.IsStringDataType()) return false;
  if (Value.IsWideStringDataType()) {
    const std::u16string text = Value.AsWideString();
    return WideLowerCase(text) == text;
  }
  const std::string text = Value.AsAnsiString();
  return AnsiLowerCase(text) == text;
}

int32_t TKDBExprNodeConst::GetKeyDataSize(TKDBBaseFieldType fieldType) const {
  if (Value.IsNull() || !Value.IsStringDataType()) return 0;
  if (fieldType == bftWideChar || fieldType == bftWideVarchar)
    return 2 * static_cast<int32_t>(Value.AsWideString().size());
  return static_cast<int32_t>(Value.AsAnsiString().size());
}

// ---- comparisons

TKDBExprNodeField* TKDBExprNodeComparison::GetFieldNode(TKDBExprNode& node) {
  TKDBExprNode& field = IsUpperOrLower(node) && !node.Children.empty() ? *node.Children[0] : node;
  return dynamic_cast<TKDBExprNodeField*>(&field);
}

void TKDBExprNodeComparison::GetFieldAndConstNodes(TKDBExprNodeField*& fieldNode, TKDBExprNode*& constNode) {
  fieldNode = nullptr;
  constNode = nullptr;
  for (const auto& child : Children)
    if (CanUseNodeAsConst(*child)) constNode = child.get();
  for (const auto& child : Children) {
    if (!CanUseNodeAsField(*child)) continue;
    if (IsUpperOrLower(*child)) {
      const auto* constant = dynamic_cast<const TKDBExprNodeConst*>(constNode);
      const bool sameCase = constant && (child->Operator == doUPPER ? constant->IsUpperCase() : constant->IsLowerCase());
      if (constNode && !sameCase) {
        fieldNode = nullptr;
        constNode = nullptr;
        return;
      }
      FCaseInsensitive = true;
    }
    fieldNode = GetFieldNode(*child);
  }
}

bool TKDBExprNodeComparison::CanUseIndex(int32_t indexColumnNo, TKDBSearchCondition conditionSearchOperator,
                                         const TKDBIndexDef& indexDef, int32_t sessionID) {
  TKDBExprNodeField* field = nullptr;
  TKDBExprNode* constNode = nullptr;
  GetFieldAndConstNodes(field, constNode);
  if (!field || !constNode || !FieldServesIndexColumn(*field, indexColumnNo, indexDef, sessionID)) return false;
  if (IsBlobBaseType(field->FBaseFieldType) || FPartialKey || SearchConditionFor(Operator, false) == scNone)
    return false;
  if (IsStringBaseType(field->FBaseFieldType)) {
    if (indexDef.Column(indexColumnNo).FCaseInsensitive != FCaseInsensitive) return false;
    // The slot keeps a terminator: a text as long as the declared length still fits.
    const auto* constant = dynamic_cast<const TKDBExprNodeConst*>(constNode);
    if (!constant || constant->GetKeyDataSize(field->FBaseFieldType) >= field->FFieldSize) return false;
  }
  // Only equalities extend a key, and only keys that are equalities themselves.
  if (indexColumnNo > 0 && (conditionSearchOperator != scEqual || Operator != doEQ)) return false;
  return KeyHoldsValue(constNode->GetDataValue(), field->FBaseFieldType, FCaseInsensitive);
}

void TKDBExprNodeComparison::AddAsIndexScanCondition(TKDBScanSearchConditionArray& scanConditions,
                                                     const TKDBIndexDef& indexDef, TKDBExpression& expression) {
  TKDBExprNodeField* field = nullptr;
  TKDBExprNode* constNode = nullptr;
  GetFieldAndConstNodes(field, constNode);
  if (!field || !constNode) throw EKDBException(KDBErrKeyFieldOrValueMissing);
  if (!field->LCursor) throw EKDBException(KDBErrKeyFieldWithoutCursor);
  if (indexDef.ColumnCount() == 0) throw EKDBException(KDBErrKeyIndexWithoutColumns);
  const bool fieldOnTheRight = Children.size() > 1 && GetFieldNode(*Children[1]) == field;
  const TKDBDataOperator fieldOperator = fieldOnTheRight ? MirroredOperator(Operator) : Operator;
  TKDBScanSearchCondition condition;
  StartKeyCondition(condition, *field, indexDef);
  condition.Condition = SearchConditionFor(fieldOperator, indexDef.Column(0).FDescending);
  condition.PartialCompare = FPartialKey;
  AddKeyValue(condition, *field, fieldOperator, constNode->GetDataValue(), expression);
  scanConditions.AddCondition(condition);
}

bool TKDBExprNodeComparison::ExtendIndexScanCondition(TKDBScanSearchCondition& scanCondition, const TKDBIndexDef&,
                                                      TKDBExpression& expression) {
  TKDBExprNodeField* field = nullptr;
  TKDBExprNode* constNode = nullptr;
  GetFieldAndConstNodes(field, constNode);
  if (!field || !constNode || !field->LCursor) return false;
  AddKeyValue(scanCondition, *field, Operator, constNode->GetDataValue(), expression);
  return true;
}

// With three-valued logic a NULL operand fails every comparison, while NULL keys sort before
// every value: a range towards the lower values (A < 5), or any key of a NULL value, also
// holds rows the comparison turns away. Such a comparison still gives the search its range,
// but stays in its expression to test the rows.
void TKDBExprNodeComparison::AddKeyValue(TKDBScanSearchCondition& scanCondition, TKDBExprNodeField& field,
                                         TKDBDataOperator fieldOperator, const TKDBVariant& value,
                                         TKDBExpression& expression) {
  const bool keyExcludesNull = !value.IsNull() && (fieldOperator == doEQ || fieldOperator == doGT || fieldOperator == doGE);
  if (!F3ValueLogic || keyExcludesNull) {
    AddKeyValueToScanCondition(value, *field.LCursor, scanCondition, expression, field.FFieldNo);
  } else {
    SetKeyValue(value, *field.LCursor, scanCondition, field.FFieldNo);
  }
}

// ---- IS NULL and IS NOT NULL

TKDBExprNodeField* TKDBExprNodeBoolean::NullTestedField() const {
  if ((Operator != doISNULL && Operator != doISNOTNULL) || Children.empty()) return nullptr;
  return dynamic_cast<TKDBExprNodeField*>(Children[0].get());
}

bool TKDBExprNodeBoolean::CanUseIndex(int32_t indexColumnNo, TKDBSearchCondition conditionSearchOperator,
                                      const TKDBIndexDef& indexDef, int32_t sessionID) {
  const TKDBExprNodeField* field = NullTestedField();
  if (!field || field->FGetFromParent || !FieldServesIndexColumn(*field, indexColumnNo, indexDef, sessionID))
    return false;
  return indexColumnNo == 0 || (Operator == doISNULL && conditionSearchOperator == scEqual);
}

void TKDBExprNodeBoolean::AddAsIndexScanCondition(TKDBScanSearchConditionArray& scanConditions,
                                                  const TKDBIndexDef& indexDef, TKDBExpression& expression) {
  if (Operator != doISNULL && Operator != doISNOTNULL) return;
  TKDBExprNodeField* field = NullTestedField();
  if (!field || !field->LCursor) throw EKDBException(KDBErrNullKeyFieldWithoutCursor);
  if (indexDef.ColumnCount() == 0) throw EKDBException(KDBErrNullKeyIndexWithoutColumns);
  TKDBScanSearchCondition condition;
  StartKeyCondition(condition, *field, indexDef);
  // NULL keys sort before every value: IS NOT NULL is every key beyond the NULL key.
  if (Operator == doISNULL) condition.Condition = scEqual;
  else condition.Condition = indexDef.Column(0).FDescending ? scLower : scGreater;
  AddKeyValueToScanCondition(TKDBVariant(), *field->LCursor, condition, expression, field->FFieldNo);
  scanConditions.AddCondition(condition);
}

bool TKDBExprNodeBoolean::ExtendIndexScanCondition(TKDBScanSearchCondition& scanCondition, const TKDBIndexDef&,
                                                   TKDBExpression& expression) {
  TKDBExprNodeField* field = NullTestedField();
  if (!field || !field->LCursor) return false;
  AddKeyValueToScanCondition(TKDBVariant(), *field->LCursor, scanCondition, expression, field->FFieldNo);
  return true;
}
