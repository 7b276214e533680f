/*
 * Builds and evaluates an expression's node tree. Filter texts pass through ParseFilterText, which
 * stores the cursor and flags, lexes the text and hands the tokens to TKDBExprParser. A boolean
 * tree then has its root AND flattened and its constants adjusted to the bound fields' types.
 * Locate and match conditions are built directly as comparisons of a field with a constant. Every
 * parse resets FRootExprNode first, so a failed parse leaves no tree. Evaluation binds a cursor or
 * row buffer and reads the root's value, turning NULL into false for two-valued results.
 */
#include "engine/expressions/KDBExpressions.h"

#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExprCursor.h"
#include "engine/expressions/KDBExprNodes.h"
#include "engine/expressions/KDBExprParser.h"
#include "platform/locale/Collation.h"

TKDBExpression::TKDBExpression() = default;

TKDBExpression::TKDBExpression(TKDBExprNodePtr rootNode) : FRootExprNode(std::move(rootNode)) {}

TKDBExpression::~TKDBExpression() = default;

// ---- parsing

void TKDBExpression::ParseForFilter(TKDBExprCursor* cursor, std::string_view filter, bool caseInsensitive,
                                    bool partialKey) {
  ParseFilterText(cursor, filter, caseInsensitive, partialKey, false);
}

void TKDBExpression::ParseForWholeFilter(TKDBExprCursor* cursor, std::string_view filter, bool caseInsensitive,
                                         bool partialKey) {
  ParseFilterText(cursor, filter, caseInsensitive, partialKey, true);
}

void TKDBExpression::ParseFilterText(TKDBExprCursor* cursor, std::string_view filter, bool caseInsensitive,
                                     bool partialKey, bool whole) {
  // These are stored before lexing because the parser is built from these members; they stay set
  // even when the parse raises.
  LCursor = cursor;
  FCaseInsensitive = caseInsensitive;
  FPartialKey = partialKey;
  FRootExprNode.reset();
  TKDBLexer lexer(filter, nullptr, false);
  // Moves to the first command; a text that yields none raises the blank-command error.
  if (!lexer.GetNextCommand()) throw EKDBException(KDBErrBlankCommand);
  ParseForBooleanExpression(lexer);
  // Only the whole-filter variant looks at what follows the first boolean expression.
  if (whole) RejectTrailingTokens(lexer);
}

namespace {

// True only when the current command index is in range and a token is present at the lexer's
// position.
bool HasCurrentToken(const TKDBLexer& lexer) {
  TToken token;
  return lexer.CurrentCommandNo() >= 0 && lexer.CurrentCommandNo() < lexer.NumCommands() &&
         lexer.GetCurrentToken(token);
}

[[noreturn]] void RaiseUnexpectedEnd(const TKDBErrorCode& error, const TKDBLexer& lexer) {
  // Without a current command or tokens, the error carries position 0, 0; otherwise it carries the
  // last token's line and column, the nearest place to the end.
  int32_t line = 0;
  int32_t column = 0;
  if (lexer.CurrentCommandNo() >= 0 && lexer.CurrentCommandNo() < lexer.NumCommands()) {
    const TSQLCommand& command = lexer.Command(lexer.CurrentCommandNo());
    if (!command.Tokens.empty()) {
      line = command.Tokens.back().LineNum;
      column = command.Tokens.back().ColumnNum;
    }
  }
  throw EKDBException(error, {line, column});
}

}  // namespace

void TKDBExpression::RejectTrailingTokens(TKDBLexer& lexer) {
  TToken token;
  if (!HasCurrentToken(lexer) || !lexer.GetCurrentToken(token)) return;
  // The tree is dropped before raising, so a rejected filter leaves no tree, as other parse errors
  // do.
  FRootExprNode.reset();
  throw EKDBException(KDBErrFilterTrailingText, {token.Text, token.LineNum, token.ColumnNum});
}

void TKDBExpression::ParseForBooleanExpression(TKDBLexer& lexer) {
  FRootExprNode.reset();
  if (!HasCurrentToken(lexer)) RaiseUnexpectedEnd(KDBErrUnexpectedEndOfBoolean, lexer);
  TKDBExprParser parser(lexer, LCursor, FCaseInsensitive, FPartialKey);
  TKDBExprNodePtr root = parser.ParseBooleanExpression();
  // When the parser returns no tree, it raises at the token where a boolean expression was
  // expected.
  if (!root) parser.RaiseFound(KDBErrBooleanExpressionExpected);
  FRootExprNode = std::move(root);
  // FinishBooleanTree dereferences the root, which is nonnull at this point.
  FinishBooleanTree();
}

void TKDBExpression::ParseForValueExpression(TKDBLexer& lexer) {
  FRootExprNode.reset();
  if (!HasCurrentToken(lexer)) RaiseUnexpectedEnd(KDBErrUnexpectedEndOfValue, lexer);
  TKDBExprParser parser(lexer, LCursor, FCaseInsensitive, FPartialKey);
  // The result may be null when no value expression starts at the current token.
  FRootExprNode = parser.ParseValueExpression();
  // Constant types follow the bound fields' types, so they are adjusted only when a cursor is
  // present.
  if (FRootExprNode && LCursor) FRootExprNode->AdjustConstantTypes();
}

bool TKDBExpression::ParseForDefaultValueExpression(std::string_view defaultValue) {
  try {
    FRootExprNode.reset();
    TKDBLexer lexer(defaultValue, nullptr, true);
    // No command or more than one command is not a single value expression.
    if (lexer.NumCommands() != 1 || !lexer.GetNextCommand()) return false;
    ParseForValueExpression(lexer);
    TToken token;
    // Succeeds only when a tree was built and no token remains after it.
    if (FRootExprNode && !lexer.GetCurrentToken(token)) return true;
  } catch (const std::exception&) {
    // A default value that is no expression is a plain value to its caller.
  }
  // Reached on leftover tokens, on no tree, or after any std::exception; dropping the tree means
  // false always comes with no tree.
  FRootExprNode.reset();
  return false;
}

namespace {

// Splits at ';', trims spaces at both ends and upper-cases each piece, so " a ; b" gives "A", "B".
// Empty input gives no names, but "A;" gives a trailing empty name.
std::vector<std::string> SplitFieldNames(std::string_view fieldNames) {
  std::vector<std::string> names;
  if (fieldNames.empty()) return names;
  size_t start = 0;
  while (true) {
    const size_t end = fieldNames.find(';', start);
    // When end is npos, npos as the length takes the rest of the text.
    std::string_view piece = fieldNames.substr(start, end == std::string_view::npos ? end : end - start);
    while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
    while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
    names.push_back(AnsiUpperCase(piece));
    if (end == std::string_view::npos) return names;
    start = end + 1;
  }
}

TKDBExprNodePtr FieldNodeFor(TKDBExprCursor* cursor, std::string fieldName) {
  auto field = std::make_unique<TKDBExprNodeField>(std::string(), std::move(fieldName));
  if (cursor) field->AssignCursor(cursor);
  return field;
}

TKDBExprNodePtr ComparisonFor(TKDBDataOperator op, TKDBExprNodePtr field, TKDBExprNodePtr constant,
                              bool caseInsensitive, bool partialKey) {
  auto node = std::make_unique<TKDBExprNodeComparison>(op, caseInsensitive, partialKey, false);
  node->AddChild(std::move(field));
  node->AddChild(std::move(constant));
  return node;
}

}  // namespace

void TKDBExpression::ParseForLocate(TKDBExprCursor* cursor, std::string_view fieldNames, const TVariant& keyValues,
                                    bool caseInsensitive, bool partialKey) {
  FRootExprNode.reset();
  LCursor = cursor;
  FCaseInsensitive = caseInsensitive;
  FPartialKey = partialKey;
  F3ValueLogic = false;
  const std::vector<std::string> names = SplitFieldNames(fieldNames);
  // A value that is not an array counts as one value, so it pairs with a single field name.
  const std::vector<TVariant> values = keyValues.IsArray() ? keyValues.Items() : std::vector<TVariant>{keyValues};
  // For example, "A;B" with a single value raises the mismatch with the counts 2 and 1.
  if (names.size() != values.size())
    throw EKDBException(KDBErrLocateCountMismatch, {names.size(), values.size()});
  std::vector<TKDBExprNodePtr> comparisons;
  for (size_t i = 0; i < names.size(); ++i) {
    TKDBExprNodePtr field = FieldNodeFor(cursor, names[i]);
    const TKDBBaseFieldType fieldType = static_cast<TKDBExprNodeField&>(*field).FBaseFieldType;
    auto constant = std::make_unique<TKDBExprNodeConst>();
    // A number meant for a date, time or date-time field is a floating date-time.
    const TVariant& value = values[i];
    // True when the variant holds an int32 or a double.
    const bool number = value.Get<int32_t>() || value.Get<double>();
    if (IsDateTimeBaseType(fieldType) && number)
      constant->Value.SetAsVariant(TVariant::Date(value.Get<double>() ? *value.Get<double>() : *value.Get<int32_t>()));
    else
      constant->Value.SetAsVariant(value);
    comparisons.push_back(ComparisonFor(doEQ, std::move(field), std::move(constant), caseInsensitive, partialKey));
  }
  // A single comparison becomes the root itself and several are joined under one AND; no names and
  // an empty array leave no tree.
  if (comparisons.size() == 1) {
    FRootExprNode = std::move(comparisons.front());
  } else if (!comparisons.empty()) {
    FRootExprNode = std::make_unique<TKDBExprNodeBoolean>(doAND);
    for (auto& comparison : comparisons) FRootExprNode->AddChild(std::move(comparison));
  }
  if (FRootExprNode && cursor) FRootExprNode->AdjustConstantTypes();
}

void TKDBExpression::ParseForIsAnyRecordMatchCondition(TKDBExprCursor* cursor, std::string_view fieldName,
                                                       TKDBDataOperator op, const TKDBVariant& value) {
  FRootExprNode.reset();
  LCursor = cursor;
  F3ValueLogic = false;
  TKDBExprNodePtr field = FieldNodeFor(cursor, std::string(fieldName));
  auto constant = std::make_unique<TKDBExprNodeConst>();
  constant->Value.Assign(value, true);
  FRootExprNode = ComparisonFor(op, std::move(field), std::move(constant), false, false);
  if (cursor) FRootExprNode->AdjustConstantTypes();
}

// A root AND takes over the children of every AND among its children (the conjuncts are what
// index planning looks at one by one); then the constants meet the bound fields' types.
void TKDBExpression::FinishBooleanTree() {
  // FlattenAnd dereferences the root, so it is called only after a tree was set.
  FlattenAnd();
  if (LCursor) FRootExprNode->AdjustConstantTypes();
}

void TKDBExpression::FlattenAnd() {
  TKDBExprNode& root = *FRootExprNode;
  auto isAnd = [](const TKDBExprNodePtr& node) {
    return node->Operator == doAND && dynamic_cast<const TKDBExprNodeBoolean*>(node.get());
  };
  // Only a root AND is flattened; an AND under OR or NOT keeps its shape.
  if (!isAnd(FRootExprNode)) return;
  // i is not advanced after a splice. The nested AND's children are appended at the end and
  // visited in turn, so deeper ANDs flatten too and order shifts: AND[AND[a,b],c] becomes
  // AND[c,a,b].
  for (size_t i = 0; i < root.Children.size();) {
    if (!isAnd(root.Children[i])) {
      ++i;
      continue;
    }
    TKDBExprNodePtr nested = std::move(root.Children[i]);
    root.Children.erase(root.Children.begin() + static_cast<std::ptrdiff_t>(i));
    for (auto& child : nested->Children) root.Children.push_back(std::move(child));
  }
}

// ---- the tree

bool TKDBExpression::IsEmpty() const {
  // A boolean root without children counts as empty; a non-boolean root without children, such as
  // a field, does not.
  return !FRootExprNode ||
         (dynamic_cast<const TKDBExprNodeBoolean*>(FRootExprNode.get()) && FRootExprNode->Children.empty());
}

bool TKDBExpression::IsField() const { return FRootExprNode && IsFieldNode(*FRootExprNode); }

// Looks one level deep only: true when the root or any of its direct children is a field.
bool TKDBExpression::IsFieldsExpression() const {
  if (!FRootExprNode) return false;
  if (IsFieldNode(*FRootExprNode)) return true;
  for (const auto& child : FRootExprNode->Children)
    if (IsFieldNode(*child)) return true;
  return false;
}

void TKDBExpression::GetFieldInfo(std::string& tableName, std::string& fieldName) const {
  const auto* field = dynamic_cast<const TKDBExprNodeField*>(FRootExprNode.get());
  // With no tree the cast yields null, so this raises as well.
  if (!field) throw EKDBException(KDBErrNodeNotAField);
  tableName = field->FTableName;
  fieldName = field->FFieldName;
}

// ---- evaluation

void TKDBExpression::AssignCursor(TKDBExprCursor* cursor) {
  LCursor = cursor;
  if (!FRootExprNode) return;
  FRootExprNode->AssignCursor(cursor);
  // Constants are readjusted after binding, since binding can change the field types they follow.
  FRootExprNode->AdjustConstantTypes();
}

void TKDBExpression::AssignCursorBuffer(const uint8_t* buffer, bool applyToParentQueryFields) {
  if (!FRootExprNode) return;
  FRootExprNode->AssignCursorBuffer(buffer, applyToParentQueryFields);
  // Readjusted on each call, because every buffer may hold a new row.
  FRootExprNode->AdjustConstantTypes();
}

const TKDBVariant* TKDBExpression::GetValue(bool trueFalseNullLogic) {
  if (!FRootExprNode) return nullptr;
  // The result is computed into the root's own Value, which is returned by address and overwritten
  // by the next evaluation.
  FRootExprNode->GetDataValue();
  TKDBVariant& value = FRootExprNode->Value;
  if (value.IsNull() && !trueFalseNullLogic) {
    // A NULL of another type is first cleared to a logical type, so false is stored as a boolean
    // in the root's value in place.
    if (value.DataType() != bftLogical) value.Clear(bftLogical);
    value.SetAsBoolean(false);
  }
  return &value;
}

bool TKDBExpression::GetResult() {
  if (!FRootExprNode) throw EKDBException(KDBErrNoExpressionTree);
  // Two-valued conversion makes a NULL result read as false.
  return GetValue(false)->AsBoolean();
}

TKDBAdvancedFieldType TKDBExpression::GetDataType() const {
  return FRootExprNode ? FRootExprNode->GetDataType() : aftUnknown;
}

int32_t TKDBExpression::GetDataSize() const { return FRootExprNode ? FRootExprNode->GetDataSize() : 0; }
