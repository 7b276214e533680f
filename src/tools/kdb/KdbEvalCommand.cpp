// kdb eval: evaluates one expression on a one-row table and prints its value.

#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include "engine/base/KDBException.h"
#include "engine/base/KDBVariant.h"
#include "engine/expressions/KDBExpressions.h"
#include "engine/expressions/KDBRowImage.h"
#include "tools/kdb/KdbCommand.h"
#include "tools/kdb/KdbFieldArguments.h"

namespace {

// Evaluates one expression against a single in-memory row built from --field arguments and prints
// the result. ParseEvalArguments turns the options into TEvalArguments, and BuildRow adds every
// field to a TKDBRowImage before setting the given values. ParseExpression first tries the text as
// a filter on that row and falls back to a value expression. RunEval binds the expression to the
// row and its record buffer before asking for the value, then prints the value, or NULL.
constexpr std::string_view EvalSynopsis = "[--field NAME:TYPE[(SIZE)][=VALUE]]... [--ci] [--partial] EXPR";

// One --field option. Value is empty when no "=VALUE" was given, and the field is then added
// without having its text set.
struct TFieldArgument {
  std::string Name;
  TKDBAdvancedFieldType Type = aftUnknown;
  int32_t Size = 0;
  std::optional<std::string> Value;
};

struct TEvalArguments {
  std::vector<TFieldArgument> Fields;
  bool CaseInsensitive = false;
  bool PartialKey = false;
  std::string Expression;
};

// "NAME:TYPE[(SIZE)][=VALUE]"; the error text when it is not.
std::optional<TFieldArgument> ParseFieldArgument(std::string_view text, std::string& error) {
  TFieldArgument field;
  const size_t colon = text.find(':');
  // An empty name (":INTEGER") and a missing colon are both refused. The first colon ends the
  // name, so a name cannot contain one.
  if (colon == 0 || colon == std::string_view::npos) {
    error = "a field is NAME:TYPE[(SIZE)][=VALUE], not '" + std::string(text) + "'";
    return std::nullopt;
  }
  field.Name = text.substr(0, colon);
  std::string_view type = text.substr(colon + 1);
  // The first '=' after the colon ends the type. In "A:STRING(9)=x=y" the type is "STRING(9)" and
  // the value is "x=y".
  if (const size_t equals = type.find('='); equals != std::string_view::npos) {
    field.Value = std::string(type.substr(equals + 1));
    type = type.substr(0, equals);
  }
  const auto parsed = KdbParseFieldType(field.Name, type, error);
  if (!parsed) return std::nullopt;
  field.Type = parsed->Type;
  field.Size = parsed->Size;
  return field;
}

std::optional<TEvalArguments> ParseEvalArguments(std::span<const std::string_view> args, std::string& error) {
  TEvalArguments parsed;
  bool haveExpression = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (arg == "--ci") {
      parsed.CaseInsensitive = true;
    } else if (arg == "--partial") {
      parsed.PartialKey = true;
    } else if (arg == "--field") {
      // The option takes the next argument as its operand. When --field comes last, nothing
      // follows and this is an error.
      if (++i == args.size()) {
        error = "--field needs NAME:TYPE[(SIZE)][=VALUE]";
        return std::nullopt;
      }
      auto field = ParseFieldArgument(args[i], error);
      if (!field) return std::nullopt;
      parsed.Fields.push_back(std::move(*field));
    } else if (arg.starts_with("--") || haveExpression) {
      error = haveExpression ? "only one expression may be given" : "unknown option '" + std::string(arg) + "'";
      return std::nullopt;
    } else {
      parsed.Expression = arg;
      haveExpression = true;
    }
  }
  if (!haveExpression) {
    error = "no expression given";
    return std::nullopt;
  }
  return parsed;
}

void BuildRow(const TEvalArguments& args, TKDBRowImage& row) {
  for (const auto& field : args.Fields) row.AddField(field.Name, field.Type, field.Size);
  // Values are set by name in a second pass, after every field of the row exists.
  for (const auto& field : args.Fields) {
    if (field.Value) row.SetFieldText(field.Name, *field.Value);
  }
}

// The text as a value expression over the row; null when it is not one.
std::unique_ptr<TKDBExpression> ParseValueExpression(const std::string& text) {
  try {
    TKDBLexer lexer(text);
    // Text that yields no command, such as an empty expression, gives null rather than an
    // expression with no root.
    if (!lexer.GetNextCommand()) return nullptr;
    auto value = std::make_unique<TKDBExpression>();
    value->ParseForValueExpression(lexer);
    return value->Root() ? std::move(value) : nullptr;
  } catch (const EKDBException&) {
    return nullptr;
  }
}

// A filter first; a text that is no boolean expression is read as a value expression, and
// when it is neither, the filter's error stands.
std::unique_ptr<TKDBExpression> ParseExpression(const TEvalArguments& args, TKDBRowImage& row) {
  auto filter = std::make_unique<TKDBExpression>();
  try {
    filter->ParseForFilter(&row, args.Expression, args.CaseInsensitive, args.PartialKey);
    return filter;
  } catch (const EKDBException&) {
    if (auto value = ParseValueExpression(args.Expression)) return value;
    // When the text is neither a filter nor a value expression, the filter's exception propagates
    // out of RunEval unchanged.
    throw;
  }
}

int RunEval(std::span<const std::string_view> commandArgs, std::ostream& out, std::ostream& err) {
  std::string error;
  auto args = ParseEvalArguments(commandArgs, error);
  if (!args) {
    err << "kdb eval: " << error << "\nUsage: kdb eval " << EvalSynopsis << "\n";
    return KdbExitUsage;
  }
  TKDBRowImage row;
  BuildRow(*args, row);
  auto expression = ParseExpression(*args, row);
  // The cursor and its record buffer must be assigned before GetValue, because the expression
  // reads the field values through them.
  expression->AssignCursor(&row);
  expression->AssignCursorBuffer(row.RecordBuffer(), false);
  const TKDBVariant* value = expression->GetValue(true);
  // A null value prints as the word NULL. Every other value prints through its ANSI text form.
  out << (value->IsNull() ? std::string("NULL") : value->AsAnsiString()) << "\n";
  return KdbExitOk;
}

const KdbCommandRegistration registration{{
    "eval",
    EvalSynopsis,
    "evaluate an expression (a filter or a value) on one row of the given fields",
    RunEval,
}};

}  // namespace
