#pragma once
// The node kinds beyond constants and fields.

#include <memory>
#include <random>
#include <string>

#include "engine/expressions/KDBDateFormat.h"
#include "engine/expressions/KDBExprNode.h"

// =, <>, <, >, <=, >= (and LIKE 'prefix%' rewritten to a prefix comparison): always true or
// false. With three-valued logic a NULL operand makes every comparison false; without it NULL
// sorts before every value and equals NULL.
class TKDBExprNodeComparison : public TKDBExprNode {
 public:
  TKDBExprNodeComparison(TKDBDataOperator op, bool caseInsensitive, bool partialKey, bool threeValueLogic);
  // Also casts a wide string constant compared with an 8-bit string field to 8-bit text, so
  // the two meet in the locale comparison of 8-bit texts.
  void AdjustConstantTypes() override;
  const TKDBVariant& GetDataValue() override;
  TKDBExprNodePtr Clone() const override;
  bool CanUseIndex(int32_t indexColumnNo, TKDBSearchCondition conditionSearchOperator, const TKDBIndexDef& indexDef,
                   int32_t sessionID) override;
  void AddAsIndexScanCondition(TKDBScanSearchConditionArray& scanConditions, const TKDBIndexDef& indexDef,
                               TKDBExpression& expression) override;
  bool ExtendIndexScanCondition(TKDBScanSearchCondition& scanCondition, const TKDBIndexDef& indexDef,
                                TKDBExpression& expression) override;

  // The field and the value a key can be made of (nil, nil when the comparison offers none).
  // The value is the right operand when both could serve, the field likewise. A field inside
  // UPPER (LOWER) serves only with a value that is all upper (lower) case, and then makes the
  // comparison ignore case for good.
  void GetFieldAndConstNodes(TKDBExprNodeField*& fieldNode, TKDBExprNode*& constNode);
  // The field of an operand that can serve as the field: itself, or the argument of UPPER/LOWER.
  static TKDBExprNodeField* GetFieldNode(TKDBExprNode& node);

  bool F3ValueLogic;
  TKDBQuantifier FQuantifier = qUNDEFINED;

 private:
  // The key value goes into the condition; the node goes with it unless the key range also
  // holds rows the comparison turns away (see the .cpp).
  void AddKeyValue(TKDBScanSearchCondition& scanCondition, TKDBExprNodeField& field, TKDBDataOperator fieldOperator,
                   const TKDBVariant& value, TKDBExpression& expression);
};

// AND, OR, NOT, IN, NOT IN, BETWEEN, NOT BETWEEN, LIKE, NOT LIKE, IS NULL, IS NOT NULL, EXISTS.
class TKDBExprNodeBoolean : public TKDBExprNode {
 public:
  using TKDBExprNode::TKDBExprNode;
  const TKDBVariant& GetDataValue() override;
  TKDBExprNodePtr Clone() const override;
  // IS NULL and IS NOT NULL of a field serve an index; the other boolean nodes do not.
  bool CanUseIndex(int32_t indexColumnNo, TKDBSearchCondition conditionSearchOperator, const TKDBIndexDef& indexDef,
                   int32_t sessionID) override;
  void AddAsIndexScanCondition(TKDBScanSearchConditionArray& scanConditions, const TKDBIndexDef& indexDef,
                               TKDBExpression& expression) override;
  bool ExtendIndexScanCondition(TKDBScanSearchCondition& scanCondition, const TKDBIndexDef& indexDef,
                                TKDBExpression& expression) override;

  std::string EscapeStr;  // the LIKE escape character; empty when none

 private:
  void EvaluateAnd();
  void EvaluateOr();
  void EvaluateIn();
  void EvaluateBetween();
  void EvaluateLike();
  // The result so far negated unless NULL.
  void NegateResult();
  // The field an IS [NOT] NULL test looks at; nil for other operators and operands.
  TKDBExprNodeField* NullTestedField() const;
  std::string FLikeText;  // conversions of non-text LIKE operands
  std::string FLikePattern;
};

// +, -, *, / and the numeric functions.
class TKDBExprNodeArithmetic : public TKDBExprNode {
 public:
  using TKDBExprNode::TKDBExprNode;
  const TKDBVariant& GetDataValue() override;
  TKDBAdvancedFieldType GetDataType() const override;
  TKDBExprNodePtr Clone() const override;

 private:
  void EvaluateFunction();
  std::unique_ptr<std::mt19937> FRandom;  // made on the first RAND
};

// ||, UPPER, LOWER, TRIM, LTRIM, RTRIM, LENGTH, POS, SUBSTRING.
class TKDBExprNodeStringFunction : public TKDBExprNode {
 public:
  using TKDBExprNode::TKDBExprNode;
  const TKDBVariant& GetDataValue() override;
  TKDBAdvancedFieldType GetDataType() const override;
  TKDBExprNodePtr Clone() const override;

 private:
  void EvaluateText();
};

// SYSDATE, CURRENT_DATE, CURRENT_TIME, TODATE, TOSTRING, EXTRACT.
class TKDBExprNodeDateFunction : public TKDBExprNode {
 public:
  TKDBExprNodeDateFunction(TKDBDataOperator op, std::string_view dateFormat = {},
                           TKDBDateTimeExtractField extractField = dtefYear);
  const TKDBVariant& GetDataValue() override;
  TKDBAdvancedFieldType GetDataType() const override;
  int32_t GetDataSize() const override;
  TKDBExprNodePtr Clone() const override;

  std::unique_ptr<TDateFormater> DateFormater;  // TODATE and TOSTRING
  TKDBDateTimeExtractField ExtractDateTimeField;

 private:
  void EvaluateToDate(const TKDBVariant& operand);
  void EvaluateExtract(const TKDBVariant& operand);
};

// CAST (value AS type [(length)]): children [value] or [value, length].
class TKDBExprNodeCast : public TKDBExprNode {
 public:
  explicit TKDBExprNodeCast(TKDBAdvancedFieldType castType) : TKDBExprNode(doCAST), FCastType(castType) {}
  const TKDBVariant& GetDataValue() override;
  TKDBAdvancedFieldType GetDataType() const override { return FCastType; }
  int32_t GetDataSize() const override;
  TKDBExprNodePtr Clone() const override;

  TKDBAdvancedFieldType FCastType;
  // Texts are cut to this many characters when no length is given.
  static constexpr int32_t DefaultStringLength = 4096;
};

// CASE and COALESCE. Children: the input (simple CASE), then each WHEN value followed by its
// THEN value, then the ELSE value; for COALESCE the items.
class TKDBExprNodeCase : public TKDBExprNode {
 public:
  TKDBExprNodeCase(bool isCoalesce, bool hasInput, bool hasElse);
  const TKDBVariant& GetDataValue() override;
  TKDBAdvancedFieldType GetDataType() const override;
  TKDBExprNodePtr Clone() const override;

  bool FIsCoalesceExpression;
  bool FHasInputExpression;
  bool FHasElseResultExpression;

 private:
  const TKDBVariant* ChooseResult();
};

// LASTAUTOINC and ROWNUM.
class TKDBExprNodeSystem : public TKDBExprNode {
 public:
  TKDBExprNodeSystem(TKDBDataOperator op, std::string tableName = {}, std::string columnName = {},
                     bool inMemory = false);
  const TKDBVariant& GetDataValue() override;
  TKDBAdvancedFieldType GetDataType() const override;
  TKDBExprNodePtr Clone() const override;

  std::string FTableName;
  std::string FColumnName;
  bool FInMemory;
  int32_t FRowNumValue = 0;
};

// COUNT, COUNT(*), SUM, AVG, MIN, MAX: fed with rows by the SQL processor.
class TKDBExprNodeAggregated : public TKDBExprNode {
 public:
  TKDBExprNodeAggregated(TKDBDataOperator op, bool isDistinct) : TKDBExprNode(op), distinct(isDistinct) {}
  const TKDBVariant& GetDataValue() override;
  TKDBAdvancedFieldType GetDataType() const override;
  TKDBExprNodePtr Clone() const override;

  bool distinct;
};

// MIMETOBIN ('base64 text'): the decoded bytes.
class TKDBExprNodeBlob : public TKDBExprNode {
 public:
  TKDBExprNodeBlob() : TKDBExprNode(doMIMETOBIN) {}
  const TKDBVariant& GetDataValue() override;
  TKDBAdvancedFieldType GetDataType() const override { return aftString; }
  TKDBExprNodePtr Clone() const override;
};
