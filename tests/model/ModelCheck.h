#pragma once
// The model's rows against the table: every row with every field and BLOB, the count, the order
// of every index, and narrowed views (a filter, a range, distinct). A difference raises
// TModelFault with what differs.

#include <functional>
#include <map>
#include <stdexcept>
#include <string>

#include "ModelRow.h"
#include "engine/cursors/KDBCursorTestSupport.h"

struct TModelFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

using TModelRows = std::map<int32_t, TModelRow>;  // by K

// Every row (all fields, MEMO and BLOB bytes) and the count in physical order; every index holds
// exactly the model's rows, in the order of its columns, forwards and backwards; no AUTOINC
// value twice.
void ModelCheckTable(TCursorTestDatabase& database, const TModelRows& model);

// A filter over the table, in the order of the index given ("" physical), shows exactly the
// model's rows that admits, and counts them.
void ModelCheckFilter(TCursorTestDatabase& database, const TModelRows& model, const std::string& indexName,
                      const std::string& filter, const std::function<bool(const TModelRow&)>& admits);
// A range of K from..to on the index over K shows the model's rows in it, in order.
void ModelCheckRange(TCursorTestDatabase& database, const TModelRows& model, int32_t from, int32_t to);
// Distinct on EAN shows each EAN of the model's rows once (NULL once).
void ModelCheckDistinct(TCursorTestDatabase& database, const TModelRows& model);
