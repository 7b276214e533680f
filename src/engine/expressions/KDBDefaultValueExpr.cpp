/*
 * Decides whether a field's default text is an expression, and parses it when it is. The checks
 * run from the cheapest to the dearest: type and NULL first, then parsing, then a scan of the tree
 * for fields, and evaluation only last.
 */
#include "engine/expressions/KDBDefaultValueExpr.h"

#include <exception>
#include <string>

#include "engine/expressions/KDBExprNode.h"

namespace {

// Depth-first over the whole tree, so a field anywhere below the root, such as ABS(Kusy) + 1,
// counts.
bool RefersToField(const TKDBExprNode& node) {
  if (IsFieldNode(node)) return true;
  for (const TKDBExprNodePtr& child : node.Children) {
    if (RefersToField(*child)) return true;
  }
  return false;
}

}  // namespace

std::unique_ptr<TKDBExpression> ParseDefaultValueExpr(const TKDBVariant& defaultValue) {
  // Non-text defaults are literals before any parsing is done.
  if (defaultValue.IsNull() || !defaultValue.IsStringDataType()) return nullptr;
  const std::string text = defaultValue.AsAnsiString();
  auto expression = std::make_unique<TKDBExpression>();
  // A parse failure, such as two expressions in 1 2, and a field reference, such as the bare name
  // abc, both make a literal without evaluation.
  if (!expression->ParseForDefaultValueExpression(text) || RefersToField(*expression->Root())) return nullptr;
  try {
    const TKDBVariant* value = expression->GetValue(true);
    // 12 evaluates to the text 12 and stays a literal, while 'abc' evaluates to abc, which differs
    // from its quoted text.
    if (value == nullptr || value->IsNull() || value->AsAnsiString() == text) return nullptr;
  } catch (const std::exception&) {
    return nullptr;  // a text that cannot be evaluated is a literal
  }
  return expression;
}
