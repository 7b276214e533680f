/*
 * Finds a field's physical number by name while ignoring case. The physical definitions are
 * searched first, and a visible definition is used only as a fallback that leads on to its
 * physical field.
 */
#include "engine/expressions/KDBExprCursor.h"

#include "platform/locale/Collation.h"

namespace {

// Linear search that upper-cases each definition name; the first match wins, and -1 means there is
// none.
int32_t FindByName(const TKDBFieldDefs& defs, const std::string& upperName) {
  for (int32_t i = 0; i < defs.GetCount(); ++i)
    if (AnsiUpperCase(defs.GetFieldDef(i)->FName) == upperName) return i;
  return -1;
}

}  // namespace

int32_t FindExprCursorField(const TKDBExprCursor& cursor, std::string_view name) {
  // The name is upper-cased once here, so both searches compare it against upper-cased definition
  // names.
  const std::string upperName = AnsiUpperCase(name);
  const int32_t fieldNo = FindByName(cursor.ExprFieldDefs(), upperName);
  if (fieldNo >= 0) return fieldNo;
  const TKDBFieldDefs& visible = cursor.ExprVisibleFieldDefs();
  const int32_t visibleNo = FindByName(visible, upperName);
  // A visible match returns its FFieldNoReference, the physical number, not its place among the
  // visible fields.
  return visibleNo < 0 ? -1 : visible.GetFieldDef(visibleNo)->FFieldNoReference;
}
