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
  // nothing: only comparisons and IS [NOT] NULL tests can serve an index.
  // Whether the node can set column IndexColumnNo of a key on IndexDef: column 0 of a new key
  // condition, or the next column of one whose Condition is ConditionSearchOperator. Another
  // session's temporary index never serves.
  virtual bool CanUseIndex(int32_t indexColumnNo, TKDBSearchCondition conditionSearchOperator,
                           const TKDBIndexDef& indexDef, int32_t sessionID);
  // Appends the node's key condition on IndexDef (column 0) to ScanConditions.
  virtual void AddAsIndexScanCondition(TKDBScanSearchConditionArray& scanConditions, const TKDBIndexDef& indexDef,
                                       TKDBExpression& expression);
  // Sets the next key column of ScanCondition; false when the node has no key value.
  virtual bool ExtendIndexScanCondition(TKDBScanSearchCondition& scanCondition, const TKDBIndexDef& indexDef,
                                        TKDBExpression& expression);
  // A deep copy of the subtree (bindings included).
  virtual TKDBExprNodePtr Clone() const = 0;

  // Operands of a comparison that can give an index key: the field (a field of the row, not
  // one taken from an enclosing query's row, possibly inside UPPER or LOWER when it is a text
  // field) and the value (a constant, or a field of the enclosing query's row).
  static bool CanUseNodeAsField(const TKDBExprNode& node);
  static bool CanUseNodeAsConst(const TKDBExprNode& node);
  // Writes Value into field FieldNo (a physical number) of the condition's key, a NULL value
  // setting the field's null bit; the key then has one more column, and the condition stands
  // for this node of Expression (the search takes the node out while it walks the key).
  void AddKeyValueToScanCondition(const TKDBVariant& value, const TKDBExprCursor& cursor,
                                  TKDBScanSearchCondition& scanCondition, TKDBExpression& expression, int32_t fieldNo);

  void AddChild(TKDBExprNodePtr child);
  TKDBExprNode& Child(size_t index) const { return *Children[index]; }
  size_t ChildCount() const { return Children.size(); }

  std::vector<TKDBExprNodePtr> Children;
  TKDBDataOperator Operator;
  TKDBVariant Value;
  bool FCaseInsensitive;
  bool FPartialKey;

 protected:
  // The key-writing half of AddKeyValueToScanCondition, for a node whose row test must stay
  // in its expression although it gave the key.
  static void SetKeyValue(const TKDBVariant& value, const TKDBExprCursor& cursor, TKDBScanSearchCondition& scanCondition,
                          int32_t fieldNo);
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

  // Whether the value is a text that upper (lower) casing by the locale leaves as it is; false
  // for NULL and every other type.
  bool IsUpperCase() const;
  bool IsLowerCase() const;
  // Bytes the value takes in the key slot of a text field of FieldType: its UTF-8 bytes for an
  // 8-bit field, two per UTF-16 unit for a wide one (whatever width the constant has itself);
  // 0 for NULL and values that are no text. (GetDataSize is the expression's size, in
  // characters.)
  int32_t GetKeyDataSize(TKDBBaseFieldType fieldType) const;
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
