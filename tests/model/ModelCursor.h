#pragma once
// Rows of the model's table through a cursor, as programs reach them: the fields of the row
// buffer set and read as typed values, MEMO and BLOB contents through the cursor's BLOB streams.

#include <functional>
#include <string>

#include "ModelRow.h"
#include "engine/cursors/KDBLocalCursor.h"

// Inserts the row (its Id is the one the engine hands out, read back after the post). Answers
// the cursor's row-level error code (0 when the row was added); an engine error raises.
// aroundPost, when given, is called with true right before the post and with false after it.
int32_t ModelInsert(TKDBLocalCursor& cursor, TModelRow& row, const std::function<void(bool)>& aroundPost = {});
// Positions on the row whose K is key and changes it into row (Id kept; the MEMO and BLOB
// written only where they differ from before). Answers the row-level error code.
int32_t ModelUpdate(TKDBLocalCursor& cursor, int32_t key, const TModelRow& before, const TModelRow& row);
// Positions on the row whose K is key and deletes it. Answers the row-level error code.
int32_t ModelDelete(TKDBLocalCursor& cursor, int32_t key);
// The cursor's current row.
TModelRow ModelReadRow(TKDBLocalCursor& cursor);
// Whether the cursor is on the row whose K is key (the cursor's view and order kept).
bool ModelLocate(TKDBLocalCursor& cursor, int32_t key);
