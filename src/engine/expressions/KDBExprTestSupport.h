#pragma once
// Helpers of the expression tests: a receipt row to evaluate on, a compact text of a tree
// ("AND[GE[DS,'01.02.2013'],LE[DS,'28.02.2013']]"), and error checks.

#include <gtest/gtest.h>

#include <string>

#include "KDBRaised.h"
#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExprNodes.h"
#include "engine/expressions/KDBExpressions.h"
#include "engine/expressions/KDBRowImage.h"

// Operators by their enumeration names, fields by name, constants as 'text', numbers, TRUE,
// FALSE or NULL; CASE, COALESCE and CAST by their keywords.
inline std::string TreeText(const TKDBExprNode& node) {
  std::string head;
  if (const auto* field = dynamic_cast<const TKDBExprNodeField*>(&node)) {
    return field->FTableName.empty() ? field->FFieldName : field->FTableName + "." + field->FFieldName;
  }
  if (IsConstNode(node)) {
    const TKDBVariant& v = node.Value;
    if (v.IsNull()) return "NULL";
    if (v.DataType() == bftLogical) return v.AsBoolean() ? "TRUE" : "FALSE";
    if (v.IsStringDataType()) return "'" + v.AsAnsiString() + "'";
    if (v.IsDateTimeDataType()) return "#" + v.AsAnsiString() + "#";
    return v.AsAnsiString();
  }
  if (const auto* c = dynamic_cast<const TKDBExprNodeCase*>(&node)) head = c->FIsCoalesceExpression ? "COALESCE" : "CASE";
  else if (const auto* cast = dynamic_cast<const TKDBExprNodeCast*>(&node))
    head = "CAST<" + AdvancedFieldTypeName(cast->FCastType) + ">";
  else head = std::string(DataOperatorName(node.Operator));
  if (node.Children.empty()) return head;
  std::string text = head + "[";
  for (size_t i = 0; i < node.Children.size(); ++i) text += (i ? "," : "") + TreeText(*node.Children[i]);
  return text + "]";
}

// The text of the first command of Text parsed as a filter without a cursor.
inline std::string FilterTree(const std::string& text, bool partialKey = false) {
  TKDBExpression expression;
  expression.ParseForFilter(nullptr, text, false, partialKey);
  return TreeText(*expression.Root());
}

// The receipt record's fields (and a few more types) on one row.
class TReceiptRow : public ::testing::Test {
 protected:
  void SetUp() override {
    Row.AddField("Název", aftString, 60);
    Row.AddField("Číslo_faktury", aftString, 20);
    Row.AddField("DS", aftDate);
    Row.AddField("Počet Ks", aftInteger);
    Row.AddField("Active", aftBoolean);
    Row.AddField("Cena", aftDouble);
    Row.AddField("WName", aftWideString, 20);
    Row.AddField("Poznámka", aftMemo);
    Row.AddField("Select", aftInteger);
  }

  bool Filter(const std::string& text, bool caseInsensitive = false, bool partialKey = true) {
    TKDBExpression expression;
    expression.ParseForFilter(&Row, text, caseInsensitive, partialKey);
    expression.AssignCursorBuffer(Row.RecordBuffer(), false);
    return expression.GetResult();
  }

  // The value of a value expression on the row: its text, or "NULL".
  std::string Eval(const std::string& text) {
    TKDBExpression expression;
    expression.AssignCursor(&Row);
    TKDBLexer lexer(text);
    lexer.GetNextCommand();
    expression.ParseForValueExpression(lexer);
    if (!expression.Root()) return "<none>";
    expression.AssignCursor(&Row);
    const TKDBVariant* value = expression.GetValue(true);
    return value->IsNull() ? "NULL" : value->AsAnsiString();
  }

  TKDBRowImage Row;
};
