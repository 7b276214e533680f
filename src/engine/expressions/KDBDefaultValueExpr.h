#pragma once
// Whether a field's default value is an expression.
//
// A default is an expression, evaluated anew for every inserted row, when it is a non-NULL text
// that parses as one value expression, refers to no field, yields a non-NULL value, and that
// value's text differs from the text itself ('CURRENT_DATE' is an expression, '12' and 'abc'
// are literals). A table decides it for each field whenever its definitions are assigned or
// loaded, and keeps the parsed expressions beside them.

#include <memory>

#include "engine/base/KDBVariant.h"
#include "engine/expressions/KDBExpressions.h"

// The parsed expression of an expression default; nil for a literal default.
std::unique_ptr<TKDBExpression> ParseDefaultValueExpr(const TKDBVariant& defaultValue);
