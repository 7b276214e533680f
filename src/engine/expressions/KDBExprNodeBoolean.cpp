/*
 * Evaluates logical operators, IN, BETWEEN, LIKE and NULL tests with three-valued logic, where
 * NULL operands mostly give a NULL logical result. GetDataValue dispatches on Operator; each
 * negated form runs its positive test and then NegateResult flips it, leaving NULL as NULL. EXISTS
 * is not evaluated here and raises. LIKE compares as wide or 8-bit text by the operands' common
 * type, using FLikeText and FLikePattern to hold converted text.
 */
#include "engine/base/KDBCommonType.h"
#include "engine/base/KDBException.h"
#include "engine/base/KDBValueImage.h"
#include "engine/expressions/KDBExprNodes.h"
#include "engine/expressions/KDBLikeMatch.h"
#include "platform/locale/TextCodec.h"

namespace {

// The 8-bit text of a value without copying it when it is 8-bit text already.
std::string_view AnsiTextOf(const TKDBVariant& value, std::string& holder) {
  if (value.IsNull()) return {};
  // 8-bit text is viewed in place in the variant's data, so the view lasts only while that value
  // is unchanged.
  if (IsAnsiStringType(value.DataType())) return AnsiImageText(value.Data(), value.DataSize());
  // Converted text lives in the caller's holder, a node member, so the view stays valid until the
  // next evaluation.
  holder = value.AsAnsiString();
  return holder;
}

}  // namespace

const TKDBVariant& TKDBExprNodeBoolean::GetDataValue() {
  switch (Operator) {
    case doNOT: {
      const TKDBVariant& operand = Children[0]->GetDataValue();
      // NOT NULL is NULL.
      if (operand.IsNull()) SetResultNull(bftLogical);
      else SetResultBoolean(!operand.AsBoolean());
      break;
    }
    case doAND: EvaluateAnd(); break;
    case doOR: EvaluateOr(); break;
    case doIN:
    case doNOTIN:
      EvaluateIn();
      if (Operator == doNOTIN) NegateResult();
      break;
    case doBETWEEN:
    case doNOTBETWEEN:
      EvaluateBetween();
      if (Operator == doNOTBETWEEN) NegateResult();
      break;
    case doLIKE:
    case doNOTLIKE:
      EvaluateLike();
      if (Operator == doNOTLIKE) NegateResult();
      break;
    // The NULL tests never give NULL themselves.
    case doISNULL: SetResultBoolean(Children[0]->GetDataValue().IsNull()); break;
    case doISNOTNULL: SetResultBoolean(!Children[0]->GetDataValue().IsNull()); break;
    case doEXISTS: throw EKDBException(KDBErrSubqueryNotEvaluated);
    default: throw EKDBException(KDBErrUnknownBooleanOperator, {DataOperatorDisplayName(Operator)});
  }
  return Value;
}

void TKDBExprNodeBoolean::NegateResult() {
  if (!Value.IsNull()) SetResultBoolean(!Value.AsBoolean());
}

void TKDBExprNodeBoolean::EvaluateAnd() {
  bool unknown = false;
  for (auto& child : Children) {
    const TKDBVariant& value = child->GetDataValue();
    // A NULL child is remembered while the scan goes on, since a later FALSE still decides AND:
    // NULL,FALSE gives FALSE but TRUE,NULL gives NULL.
    if (value.IsNull()) {
      unknown = true;
    } else if (!value.AsBoolean()) {
      // The first FALSE returns at once and later children are not evaluated.
      return SetResultBoolean(false);
    }
  }
  if (unknown) SetResultNull(bftLogical);
  else SetResultBoolean(true);
}

void TKDBExprNodeBoolean::EvaluateOr() {
  bool unknown = false;
  for (auto& child : Children) {
    const TKDBVariant& value = child->GetDataValue();
    if (value.IsNull()) {
      unknown = true;
    } else if (value.AsBoolean()) {
      // OR mirrors AND: the first TRUE returns at once, and remembered NULLs matter only when no
      // child is TRUE.
      return SetResultBoolean(true);
    }
  }
  if (unknown) SetResultNull(bftLogical);
  else SetResultBoolean(false);
}

void TKDBExprNodeBoolean::EvaluateIn() {
  const TKDBVariant& tested = Children[0]->GetDataValue();
  // A NULL tested value makes the whole IN NULL.
  if (tested.IsNull()) return SetResultNull(bftLogical);
  for (size_t i = 1; i < Children.size(); ++i) {
    const TKDBVariant& item = Children[i]->GetDataValue();
    // NULL list items are skipped, so 2 IN (1, NULL) gives FALSE rather than NULL.
    if (!item.IsNull() && tested.Compare(item, true, true, false) == cmprEqual) return SetResultBoolean(true);
  }
  SetResultBoolean(false);
}

void TKDBExprNodeBoolean::EvaluateBetween() {
  const TKDBVariant& tested = Children[0]->GetDataValue();
  const TKDBVariant& low = Children[1]->GetDataValue();
  const TKDBVariant& high = Children[2]->GetDataValue();
  // All three operands are evaluated before the NULL check, and any NULL gives NULL.
  if (tested.IsNull() || low.IsNull() || high.IsNull()) return SetResultNull(bftLogical);
  const TKDBCompareResult withLow = tested.Compare(low, true, true, false);
  const TKDBCompareResult withHigh = tested.Compare(high, true, true, false);
  // Both bounds are inclusive; when low exceeds high no value passes.
  SetResultBoolean((withLow == cmprEqual || withLow == cmprGreater) &&
                   (withHigh == cmprEqual || withHigh == cmprLower));
}

void TKDBExprNodeBoolean::EvaluateLike() {
  const TKDBVariant& text = Children[0]->GetDataValue();
  const TKDBVariant& pattern = Children[1]->GetDataValue();
  // Only a NULL pattern gives NULL; a NULL text is matched as an empty text.
  if (pattern.IsNull()) return SetResultNull(bftLogical);
  // A NULL text takes the pattern's type and reads as an empty text.
  const TKDBBaseFieldType textType = text.IsNull() ? pattern.DataType() : text.DataType();
  const TKDBBaseFieldType common = CommonBaseFieldType(textType, pattern.DataType(), false);
  // The operands' common type must be a string type, otherwise LIKE raises.
  if (!IsStringBaseType(common)) throw EKDBException(KDBErrLikeNotString, {"LIKE"});
  // Only the first UTF-8 character of EscapeStr serves as the escape.
  const std::string_view escape(EscapeStr.data(), Utf8PrefixBytes(EscapeStr, 1));
  bool matched = false;
  if (common == bftWideChar || common == bftWideVarchar) {
    // Either operand being wide makes the common type wide, and both sides are then compared as
    // UTF-16.
    matched = WideLikeMatch(text.AsWideString(), pattern.AsWideString(), AnsiToWide(escape), FCaseInsensitive);
  } else {
    matched = AnsiLikeMatch(AnsiTextOf(text, FLikeText), AnsiTextOf(pattern, FLikePattern), escape, FCaseInsensitive);
  }
  SetResultBoolean(matched);
}

TKDBExprNodePtr TKDBExprNodeBoolean::Clone() const {
  auto node = std::make_unique<TKDBExprNodeBoolean>(Operator, FCaseInsensitive, FPartialKey);
  // EscapeStr is copied besides the children; the LIKE text holders start empty.
  node->EscapeStr = EscapeStr;
  CloneChildrenInto(*node);
  return node;
}
