#pragma once
// An expression: a filter, a Locate or match condition, a field's default value, or a value or
// condition inside an SQL statement, parsed into a tree of nodes that it owns, bound to the
// rows of a cursor and evaluated row by row.
//
//   TKDBExpression filter;
//   filter.ParseForFilter(&cursor, "DS >= '01.02.2013' AND DS <= '28.02.2013'", false, true);
//   filter.AssignCursorBuffer(row, false);  // before each row
//   if (filter.GetResult()) ...
//
// Parse errors are EKDBException with the position of the offending token; a failed parse
// leaves no tree and the expression can parse again.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/expressions/KDBExprNode.h"
#include "engine/expressions/KDBLexer.h"
#include "platform/data/Variant.h"

class TKDBExprCursor;
class TKDBIndexDefs;

class TKDBExpression {
 public:
  TKDBExpression();
  // An expression owning an already built tree.
  explicit TKDBExpression(TKDBExprNodePtr rootNode);
  ~TKDBExpression();
  TKDBExpression(const TKDBExpression&) = delete;
  TKDBExpression& operator=(const TKDBExpression&) = delete;

  // A boolean expression over Cursor's fields (a NULL cursor leaves the fields unbound).
  // Parameters are marked but none is given, so ":name" raises 30358; a text without tokens
  // raises 30119 "Blank SQL command".
  void ParseForFilter(TKDBExprCursor* cursor, std::string_view filter, bool caseInsensitive, bool partialKey);
  // The same, refusing anything after the condition (30770): what a person types as a filter
  // is one condition, and an operator left without its operand, or a stray word, would
  // otherwise be dropped unseen and select other rows than the text says.
  void ParseForWholeFilter(TKDBExprCursor* cursor, std::string_view filter, bool caseInsensitive, bool partialKey);
  // One boolean expression at the lexer's current token of its current command; the tokens
  // after it are not looked at. 30118 at the end of the command, 30066 when none starts there.
  void ParseForBooleanExpression(TKDBLexer& lexer);
  // One value expression at the lexer's current token (possibly none: no tree). 30136 at the
  // end of the command.
  void ParseForValueExpression(TKDBLexer& lexer);
  // A field's default value: true when the text is exactly one value expression; never raises.
  bool ParseForDefaultValueExpression(std::string_view defaultValue);
  // FieldName1 = KeyValue1 AND ...: the names split at ";", the values one value or an array
  // of them (30112 when the counts differ). Two-valued logic.
  void ParseForLocate(TKDBExprCursor* cursor, std::string_view fieldNames, const TVariant& keyValues,
                      bool caseInsensitive, bool partialKey);
  // FieldName <op> a copy of Value, two-valued logic, case-sensitive.
  void ParseForIsAnyRecordMatchCondition(TKDBExprCursor* cursor, std::string_view fieldName,
                                         TKDBDataOperator op, const TKDBVariant& value);

  // No tree, or a boolean root without operands: every operand was taken out for a search.
  // A search asks this before GetResult: an empty expression passes every row (GetResult
  // itself raises 30110 without a tree).
  bool IsEmpty() const;
  bool IsField() const;
  bool IsFieldsExpression() const;
  // The table and field name of a field root; 30198 "Node is not a field" otherwise.
  void GetFieldInfo(std::string& tableName, std::string& fieldName) const;

  // Binds every field node to Cursor (30115 for a name it does not have).
  void AssignCursor(TKDBExprCursor* cursor);
  // Points the field nodes at a row image; call it before evaluating each row.
  void AssignCursorBuffer(const uint8_t* buffer, bool applyToParentQueryFields);
  // The root's value; nullptr without a tree. A NULL result is turned into false unless
  // TrueFalseNullLogic is set.
  const TKDBVariant* GetValue(bool trueFalseNullLogic);
  // The result as a boolean; a NULL result is false. 30110 without a tree.
  bool GetResult();
  // Of the root; aftUnknown / 0 without a tree.
  TKDBAdvancedFieldType GetDataType() const;
  int32_t GetDataSize() const;

  // Key conditions for a search over the rows (KDBScanSearchCondition.h). The nodes that can
  // give one are the root and, through AND nodes, their operands: comparisons and IS [NOT]
  // NULL tests.
  // Appends a key condition to ScanConditions for every node and every index of IndexDefs that
  // can serve it (column 0); SessionID is the searching session.
  void CreateIndexScanConditions(const TKDBIndexDefs& indexDefs, TKDBScanSearchConditionArray& scanConditions,
                                 int32_t sessionID);
  void TryCreateIndexScanConditionsFromNode(TKDBExprNode& node, const TKDBIndexDefs& indexDefs,
                                            TKDBScanSearchConditionArray& scanConditions, int32_t sessionID);
  // Sets the next key column of ScanCondition (an equality on IndexDef) from the first node
  // that serves it; false when none does or the key has every column.
  bool ExtendMultiFieldIndexCondition(TKDBScanSearchCondition& scanCondition, const TKDBIndexDef& indexDef);
  bool ExtendMultiFieldIndexConditionFromNode(TKDBExprNode& node, TKDBScanSearchCondition& scanCondition,
                                              const TKDBIndexDef& indexDef);
  // Takes the nodes of this expression that the chosen conditions stand for out of the tree:
  // the root itself, or operands of the root (a node found in neither place stays). They are
  // kept by the expression until AddNode gives each back, at its former place among the
  // root's operands (or as the root); an expression destroyed meanwhile frees them.
  void RemoveExtractedNodes(const TKDBScanSearchConditionArray& scanConditions, int32_t scanConditionNo,
                            int32_t scanEndConditionNo);
  // Gives back Node when it is one taken out; any other node is left alone.
  void AddNode(TKDBExprNode* node);

  TKDBExprNode* Root() const { return FRootExprNode.get(); }
  bool CaseInsensitive() const { return FCaseInsensitive; }
  bool PartialKey() const { return FPartialKey; }
  bool ThreeValueLogic() const { return F3ValueLogic; }

 private:
  void FinishBooleanTree();
  void ParseFilterText(TKDBExprCursor* cursor, std::string_view filter, bool caseInsensitive, bool partialKey,
                       bool whole);
  void RejectTrailingTokens(TKDBLexer& lexer);
  void FlattenAnd();
  void TakeOutNode(TKDBExprNode* node);
  // The place among the root's operands where a node given back belongs.
  size_t ReturnPosition(const TKDBExprNode* node) const;

  TKDBExprCursor* LCursor = nullptr;
  TKDBExprNodePtr FRootExprNode;
  std::vector<TKDBExprNodePtr> FExtractedNodes;  // taken out for the running search
  // The root's operands in their order before the first was taken out; empty when none is out.
  std::vector<const TKDBExprNode*> FOperandOrder;
  bool FCaseInsensitive = false;
  bool FPartialKey = false;
  bool F3ValueLogic = true;
};
