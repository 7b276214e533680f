/*
 * TKDBSQLParams owns its parameters in insertion order and finds them by name, ignoring case,
 * returning the first match or null.
 */
#include "engine/base/KDBVariant.h"
#include "platform/locale/Collation.h"

TKDBSQLParam& TKDBSQLParams::AddCreated() {
  // Each parameter is held by its own unique_ptr, so the returned reference stays valid when the
  // list grows, until Clear.
  FParamList.push_back(std::make_unique<TKDBSQLParam>());
  return *FParamList.back();
}

void TKDBSQLParams::Clear() { FParamList.clear(); }

TKDBSQLParam* TKDBSQLParams::GetParamByName(std::string_view name) {
  // Both sides are upper-cased with AnsiUpperCase, so "NÁZEV" finds "Název", while a different
  // accent, as in "kód" against "kod", never matches.
  const std::string wanted = AnsiUpperCase(name);
  for (const auto& param : FParamList) {
    if (AnsiUpperCase(param->Name) == wanted) return param.get();
  }
  return nullptr;
}

const TKDBSQLParam* TKDBSQLParams::GetParamByName(std::string_view name) const {
  return const_cast<TKDBSQLParams*>(this)->GetParamByName(name);
}
