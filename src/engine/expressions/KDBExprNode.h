#pragma once
// Nodes of expression trees. Every node computes its result into its own Value and returns
// that variant; a parent reads its children's variants and never frees them. A field node's
// Value is linked to the field's slot in the row image it is pointed at (never copied), so it
// is valid only while that row stays as it is.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/base/KDBTypes.h"
#include "engine/base/KDBVariant.h"
#include "engine/expressions/KDBExprTypes.h"

class TKDBExprCursor;
class TKDBExpression;
class TKDBIndexDef;
class TKDBScanSearchCondition;
class TKDBScanSearchConditionArray;

class TKDBExprNode;
using TKDBExprNodePtr = std::unique_ptr<TKDBExprNode>;

class TKDBExprNode {
 public:
  TKDBExprNode(TKDBDataOperator op, bool caseInsensitive = false, bool partialKey = false);
  virtual ~TKDBExprNode() = default;
  TKDBExprNode(const TKDBExprNode&) = delete;
  TKDBExprNode& operator=(const TKDBExprNode&) = delete;

  // Run on the root whenever a cursor is bound or a row is pointed at; the base passes it on
  // to the children.
  virtual void AdjustConstantTypes();
  // Computes the node's result into Value and returns it.
  virtual const TKDBVariant& GetDataValue() = 0;
  // Binds the field nodes of the subtree to Cursor (field lookup) and to its current row.
  virtual void AssignCursor(TKDBExprCursor* cursor);
  // Points the field nodes whose FGetFromParent equals ApplyToParentQueryFields at Buffer.
  virtual void AssignCursorBuffer(const uint8_t* buffer, bool applyToParentQueryFields);
  // The declared type of the result; the base folds the children's types.
  virtual TKDBAdvancedFieldType GetDataType() const;
  // The size of the result: the base gives the largest of the children's.
  virtual int32_t GetDataSize() const;
  // Index conditions drawn from the node (filter scans); the base answers false and does
  // nothing: only comparisons and boolean nodes can serve an index.
  virtual bool CanUseIndex(int32_t indexColumnNo, TKDBSearchCondition conditionSearchOperator,
                           const TKDBIndexDef& indexDef, int32_t sessionID);
  virtual void AddAsIndexScanCondition(TKDBScanSearchConditionArray& scanConditions, const TKDBIndexDef& indexDef,
                                       TKDBExpression& expression);
  virtual bool ExtendIndexScanCondition(TKDBScanSearchCondition& scanCondition, const TKDBIndexDef& indexDef,
                                        TKDBExpression& expression);
  // A deep copy of the subtree (bindings included).
  virtual TKDBExprNodePtr Clone() const = 0;

  void AddChild(TKDBExprNodePtr child);
  TKDBExprNode& Child(size_t index) const { return *Children[index]; }
  size_t ChildCount() const { return Children.size(); }

  std::vector<TKDBExprNodePtr> Children;
  TKDBDataOperator Operator;
  TKDBVariant Value;
  bool FCaseInsensitive;
  bool FPartialKey;

 protected:
  // Children cloned into Target, in order.
  void CloneChildrenInto(TKDBExprNode& target) const;
  // Result setters that keep the value's image from row to row (no allocation once typed).
  void SetResultBoolean(bool value);
  void SetResultInteger(int32_t value);
  void SetResultDouble(double value);
  void SetResultNull(TKDBBaseFieldType type);
};

// A literal, NULL or a parameter's value: the constant is its Value.
class TKDBExprNodeConst : public TKDBExprNode {
 public:
  TKDBExprNodeConst() : TKDBExprNode(doUNDEFINED) {}
  const TKDBVariant& GetDataValue() override { return Value; }
  TKDBAdvancedFieldType GetDataType() const override;
  int32_t GetDataSize() const override;
  TKDBExprNodePtr Clone() const override;
};

// A field reference. Bound to a cursor it keeps the field's physical number, offset and
// types; pointed at a row it reads the value out of that row image.
class TKDBExprNodeField : public TKDBExprNode {
 public:
  TKDBExprNodeField(std::string tableName, std::string fieldName);

  const TKDBVariant& GetDataValue() override;
  // Raises 30115 "Field '%s' not found" (the name as written) when Cursor has no such field.
  void AssignCursor(TKDBExprCursor* cursor) override;
  void AssignCursorBuffer(const uint8_t* buffer, bool applyToParentQueryFields) override;
  TKDBAdvancedFieldType GetDataType() const override;
  int32_t GetDataSize() const override { return FFieldSize; }
  TKDBExprNodePtr Clone() const override;

  TKDBExprCursor* LCursor = nullptr;
  const uint8_t* LRecordBuffer = nullptr;
  std::string FTableName;
  std::string FFieldName;
  int32_t FFieldNo = -1;
  int32_t FFieldOffsetInBuffer = 0;
  TKDBAdvancedFieldType FFieldType = aftUnknown;
  TKDBBaseFieldType FBaseFieldType = bftUnknown;
  int32_t FFieldSize = 0;  // the slot size in the memory row image
  bool FGetFromParent = false;

 private:
  std::string FClobText;  // the text of a CLOB field of the current row
  std::u16string FWideClobText;
};

// The node is a string constant (8-bit or wide); NULL counts when it has a string type.
bool IsStringConstNode(const TKDBExprNode& node);
bool IsConstNode(const TKDBExprNode& node);
bool IsFieldNode(const TKDBExprNode& node);
