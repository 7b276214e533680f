/*
 * Implements the shared behaviour of expression nodes and the constant and field leaves. The base
 * node passes cursor binding, row pointing and constant type adjustment down to its Children, and
 * folds its children's types and sizes into its own. A field node learns its field's slot through
 * AssignCursor, and GetDataValue then reads that slot from whatever row image LRecordBuffer points
 * at. AssignCursor must therefore run before GetDataValue, which throws when no row or field is
 * bound. Clone gives deep copies; field copies keep the cursor binding.
 */
#include "engine/expressions/KDBExprNode.h"

#include <algorithm>

#include "engine/base/KDBCommonType.h"
#include "engine/base/KDBException.h"
#include "engine/base/KDBNullBitmap.h"
#include "engine/expressions/KDBExprCursor.h"

TKDBExprNode::TKDBExprNode(TKDBDataOperator op, bool caseInsensitive, bool partialKey)
    : Operator(op), FCaseInsensitive(caseInsensitive), FPartialKey(partialKey) {}

void TKDBExprNode::AdjustConstantTypes() {
  for (auto& child : Children) child->AdjustConstantTypes();
}

void TKDBExprNode::AssignCursor(TKDBExprCursor* cursor) {
  for (auto& child : Children) child->AssignCursor(cursor);
}

void TKDBExprNode::AssignCursorBuffer(const uint8_t* buffer, bool applyToParentQueryFields) {
  for (auto& child : Children) child->AssignCursorBuffer(buffer, applyToParentQueryFields);
}

TKDBAdvancedFieldType TKDBExprNode::GetDataType() const {
  TKDBAdvancedFieldType type = aftUnknown;
  for (size_t i = 0; i < Children.size(); ++i) {
    const TKDBAdvancedFieldType childType = Children[i]->GetDataType();
    // The first child's type seeds the fold and each later child is merged with
    // CommonAdvancedFieldType; with no children the type stays aftUnknown and the next line
    // throws.
    type = i == 0 ? childType : CommonAdvancedFieldType(type, childType, false);
  }
  if (type == aftUnknown) throw EKDBException(KDBErrCannotDetermineType);
  return type;
}

int32_t TKDBExprNode::GetDataSize() const {
  int32_t size = 0;
  // A node without children reports size 0.
  for (const auto& child : Children) size = std::max(size, child->GetDataSize());
  return size;
}

// The base never contributes an index key; the three index hooks answer false or do nothing.
bool TKDBExprNode::CanUseIndex(int32_t, TKDBSearchCondition, const TKDBIndexDef&, int32_t) { return false; }

void TKDBExprNode::AddAsIndexScanCondition(TKDBScanSearchConditionArray&, const TKDBIndexDef&, TKDBExpression&) {}

bool TKDBExprNode::ExtendIndexScanCondition(TKDBScanSearchCondition&, const TKDBIndexDef&, TKDBExpression&) {
  return false;
}

void TKDBExprNode::AddChild(TKDBExprNodePtr child) { Children.push_back(std::move(child)); }

void TKDBExprNode::CloneChildrenInto(TKDBExprNode& target) const {
  for (const auto& child : Children) target.AddChild(child->Clone());
}

void TKDBExprNode::SetResultBoolean(bool value) {
  // The value is re-typed only when its type differs, so repeated rows reuse the already typed
  // image and just overwrite it.
  if (Value.DataType() != bftLogical) Value.Clear(bftLogical);
  Value.SetAsBoolean(value);
}

void TKDBExprNode::SetResultInteger(int32_t value) {
  if (Value.DataType() != bftSignedInt32) Value.Clear(bftSignedInt32);
  Value.SetAsInteger(value);
}

void TKDBExprNode::SetResultDouble(double value) {
  if (Value.DataType() != bftDouble) Value.Clear(bftDouble);
  Value.SetAsDouble(value);
}

void TKDBExprNode::SetResultNull(TKDBBaseFieldType type) {
  if (Value.DataType() != type) Value.Clear(type);
  // The NULL result still carries Type, so a later non-null result of the same type needs no
  // Clear.
  Value.SetNull();
}

// ---- constants

TKDBAdvancedFieldType TKDBExprNodeConst::GetDataType() const { return BaseToAdvancedFieldType(Value.DataType()); }

int32_t TKDBExprNodeConst::GetDataSize() const {
  // String constants report their text length, clamped so a negative StrLen reads as 0; every
  // other type reports its DataSize.
  return Value.IsStringDataType() ? std::max(Value.StrLen(), 0) : Value.DataSize();
}

TKDBExprNodePtr TKDBExprNodeConst::Clone() const {
  auto node = std::make_unique<TKDBExprNodeConst>();
  // Constants have no children, so only the value and the two flags need copying.
  node->Value.Assign(Value, true);
  node->FCaseInsensitive = FCaseInsensitive;
  node->FPartialKey = FPartialKey;
  return node;
}

// These tests use dynamic_cast, so subclasses of the constant and field nodes count as well.
bool IsConstNode(const TKDBExprNode& node) { return dynamic_cast<const TKDBExprNodeConst*>(&node) != nullptr; }
bool IsFieldNode(const TKDBExprNode& node) { return dynamic_cast<const TKDBExprNodeField*>(&node) != nullptr; }
// A NULL constant counts as a string constant when its Value has a string type.
bool IsStringConstNode(const TKDBExprNode& node) { return IsConstNode(node) && node.Value.IsStringDataType(); }

// ---- fields

TKDBExprNodeField::TKDBExprNodeField(std::string tableName, std::string fieldName)
    : TKDBExprNode(doUNDEFINED), FTableName(std::move(tableName)), FFieldName(std::move(fieldName)) {}

void TKDBExprNodeField::AssignCursor(TKDBExprCursor* cursor) {
  // The old binding is dropped first, so a null cursor leaves the node unbound with FFieldNo -1
  // and GetDataValue then throws.
  LCursor = cursor;
  LRecordBuffer = nullptr;
  FFieldNo = -1;
  if (!cursor) return;
  const int32_t fieldNo = FindExprCursorField(*cursor, FFieldName);
  // An unknown name raises before any binding field is changed beyond the reset above.
  if (fieldNo < 0) throw EKDBException(KDBErrFieldNotFound, {FFieldName});
  const TKDBFieldDef& def = *cursor->ExprFieldDefs().GetFieldDef(fieldNo);
  FFieldNo = fieldNo;
  FFieldOffsetInBuffer = def.FMemoryOffset;
  FFieldType = def.FAdvancedFieldType;
  FBaseFieldType = def.FBaseFieldType;
  FFieldSize = def.FMemoryDataSize;
  // The row buffer is taken from the cursor's current record at bind time; AssignCursorBuffer can
  // repoint it later.
  LRecordBuffer = cursor->ExprCurrentRecordBuffer();
}

void TKDBExprNodeField::AssignCursorBuffer(const uint8_t* buffer, bool applyToParentQueryFields) {
  // Only nodes whose FGetFromParent matches the flag move: passing true repoints the fields read
  // from the enclosing query's row and leaves the node's own-row fields alone.
  if (applyToParentQueryFields == FGetFromParent) LRecordBuffer = buffer;
}

const TKDBVariant& TKDBExprNodeField::GetDataValue() {
  // Value is nulled first, so the null-bit path below returns NULL without further work.
  Value.SetNull();
  if (!LRecordBuffer || FFieldNo < 0) throw EKDBException(KDBErrNoRowForField);
  if (IsNullBit(FFieldNo, LRecordBuffer)) return Value;
  if (FBaseFieldType == bftClob) {
    LCursor->ReadClobText(FFieldNo, LRecordBuffer, FClobText);
    // An empty CLOB leaves Value NULL; otherwise the size counts the terminator, so "abc" is set
    // as 4 bytes of bftVarchar.
    if (!FClobText.empty())
      Value.SetData(FClobText.c_str(), static_cast<int32_t>(FClobText.size() + 1), bftVarchar, false);
  } else if (FBaseFieldType == bftWideClob) {
    LCursor->ReadWideClobText(FFieldNo, LRecordBuffer, FWideClobText);
    // Wide CLOB sizes are in bytes, two per UTF-16 unit plus the terminator: three units give 8
    // bytes.
    if (!FWideClobText.empty())
      Value.SetData(FWideClobText.c_str(), static_cast<int32_t>(2 * (FWideClobText.size() + 1)), bftWideVarchar,
                    false);
  } else {
    // Fixed-size fields are read as FFieldSize bytes straight from the field's offset in the row
    // image.
    Value.SetData(LRecordBuffer + FFieldOffsetInBuffer, FFieldSize, FBaseFieldType, false);
  }
  return Value;
}

TKDBAdvancedFieldType TKDBExprNodeField::GetDataType() const {
  // Throws while the node is unbound, since AssignCursor is what sets FFieldType.
  if (FFieldType == aftUnknown) throw EKDBException(KDBErrFieldTypeUnknown);
  return FFieldType;
}

TKDBExprNodePtr TKDBExprNodeField::Clone() const {
  auto node = std::make_unique<TKDBExprNodeField>(FTableName, FFieldName);
  // The copy shares the same cursor and row pointer; the CLOB text holders start empty and refill
  // on the next read.
  node->LCursor = LCursor;
  node->LRecordBuffer = LRecordBuffer;
  node->FFieldNo = FFieldNo;
  node->FFieldOffsetInBuffer = FFieldOffsetInBuffer;
  node->FFieldType = FFieldType;
  node->FBaseFieldType = FBaseFieldType;
  node->FFieldSize = FFieldSize;
  node->FGetFromParent = FGetFromParent;
  return node;
}
