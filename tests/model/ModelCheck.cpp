/*
 * Checks an engine table against a model of its rows keyed by K, and raises TModelFault with a
 * readable difference at the first disagreement. ModelCheckTable walks the table in physical
 * order, comparing each row with the model and requiring unique K and AUTOINC values. It then
 * walks each model index forwards and backwards, checking column order and that both directions
 * hold exactly the model's keys. ModelCheckFilter, ModelCheckRange and ModelCheckDistinct each
 * open a fresh cursor, apply one filter, key range or distinct EAN, and compare the rows read with
 * what the model predicts. Each check ends by requiring GetRecordCount to equal the number of rows
 * expected.
 */
#include "ModelCheck.h"

#include <set>
#include <vector>

#include "ModelCursor.h"

namespace {

// At most twelve keys are listed, each led by a space, and a thirteenth ends the text with " ...".
// For keys 1 to 20 the result is " 1 2 3 4 5 6 7 8 9 10 11 12 ...".
std::string Keys(const std::set<int32_t>& keys) {
  std::string text;
  int shown = 0;
  for (const int32_t key : keys) {
    if (++shown > 12) return text + " ...";
    text += " " + std::to_string(key);
  }
  return text;
}

// The difference of two sets of keys in words, "" when equal.
std::string KeyDifference(const std::set<int32_t>& expected, const std::set<int32_t>& found) {
  // Keys expected but not found are missing, and keys found but not expected are too many. For
  // example, expected {1,2,3} and found {2,4} gives "2 rows missing (K 1 3) 1 rows too many (K
  // 4)".
  std::set<int32_t> missing, extra;
  for (const int32_t key : expected)
    if (!found.count(key)) missing.insert(key);
  for (const int32_t key : found)
    if (!expected.count(key)) extra.insert(key);
  std::string text;
  if (!missing.empty()) text += std::to_string(missing.size()) + " rows missing (K" + Keys(missing) + ") ";
  if (!extra.empty()) text += std::to_string(extra.size()) + " rows too many (K" + Keys(extra) + ")";
  return text;
}

// The filtered fields of the rows on which the model and the table disagree.
std::string Described(const TModelRows& model, const std::set<int32_t>& expected, const std::set<int32_t>& found) {
  std::string text;
  for (const auto& [key, row] : model) {
    // A row is described when it is in exactly one of the two sets. Only model rows are walked, so
    // a found key the model lacks is named by KeyDifference but not here.
    if (expected.count(key) == found.count(key)) continue;
    text += "\n  K=" + std::to_string(key) + ": N " + (row.N ? std::to_string(*row.N) : "NULL") + ", DS " +
            (row.DS ? std::to_string(*row.DS) : "NULL") + ", EAN '" + row.EAN + "', Code '" + row.Code + "'";
  }
  return text;
}

std::set<int32_t> KeysOf(const TModelRows& model, const std::function<bool(const TModelRow&)>& admits) {
  std::set<int32_t> keys;
  for (const auto& [key, row] : model)
    if (admits(row)) keys.insert(key);
  return keys;
}

void ExpectCount(TKDBLocalCursor& cursor, size_t expected, const std::string& what) {
  // The count is taken after the walk and compared with it, so a count kept apart from the rows
  // actually read has to agree with them.
  const int64_t count = cursor.GetRecordCount();
  if (count != static_cast<int64_t>(expected))
    throw TModelFault(what + ": count " + std::to_string(count) + " instead of " + std::to_string(expected));
}

bool Next(TKDBLocalCursor& cursor, const std::string& what) {
  const TKDBGetRecordResult result = cursor.GetRecordBuffer(grmNext);
  // Any result other than grrOK or grrEOF is a fault, and grrEOF ends the caller's loop by
  // returning false.
  if (result != grrOK && result != grrEOF) throw TModelFault(what + ": a row could not be read");
  return result == grrOK;
}

int32_t KeyOf(TKDBLocalCursor& cursor) {
  TKDBVariant value;
  // K is looked up by name on each call, so its position among the cursor's fields does not
  // matter.
  cursor.GetFieldValue(value, cursor.VisibleFieldNo("K"));
  return value.AsInteger();
}

void CheckRows(TCursorTestDatabase& database, const TModelRows& model) {
  auto cursor = database.Open(KModelTable);
  std::set<int32_t> found;
  std::set<int64_t> ids;
  cursor->InternalFirst();
  while (Next(*cursor, "the table")) {
    const TModelRow row = ModelReadRow(*cursor);
    // A duplicate K or AUTOINC value is a fault as soon as its second copy is read.
    if (!found.insert(row.K).second) throw TModelFault("K " + std::to_string(row.K) + " is in the table twice");
    if (!ids.insert(row.Id).second) throw TModelFault("AUTOINC value " + std::to_string(row.Id) + " is in the table twice");
    const auto expected = model.find(row.K);
    // Rows the model lacks are skipped here and are reported after the walk as too many by the key
    // difference.
    if (expected == model.end()) continue;
    if (const std::string difference = ModelRowDifference(expected->second, row); !difference.empty())
      throw TModelFault("row K=" + std::to_string(row.K) + ": " + difference);
  }
  // The predicate admitting every row turns the model into its full key set.
  if (const std::string difference = KeyDifference(KeysOf(model, [](const TModelRow&) { return true; }), found);
      !difference.empty())
    throw TModelFault("the table: " + difference);
  ExpectCount(*cursor, model.size(), "the table");
}

using TIndexColumns = TKDBTestIndexOrder;

// The sign of how the row at the cursor compares with the previous one in the index's columns.
int CompareKeys(const std::vector<std::unique_ptr<TKDBVariant>>& previous,
                const std::vector<std::unique_ptr<TKDBVariant>>& current, const TIndexColumns& index) {
  // Columns are compared left to right and the first difference decides. A descending index flips
  // the sign, so a positive result always means the previous row belongs after the current one.
  for (size_t i = 0; i < current.size(); ++i) {
    const int order = KDBCompareColumn(*previous[i], *current[i], index.CaseInsensitive);
    if (order != 0) return index.Descending ? -order : order;
  }
  return 0;
}

std::vector<std::unique_ptr<TKDBVariant>> KeyValues(TKDBLocalCursor& cursor, const TIndexColumns& index) {
  std::vector<std::unique_ptr<TKDBVariant>> values;
  // Builds one fresh variant per index column, in the index's column order, so CompareKeys can
  // pair previous and current values by position.
  for (const std::string& field : index.Columns) {
    values.push_back(std::make_unique<TKDBVariant>());
    cursor.GetFieldValue(*values.back(), cursor.VisibleFieldNo(field));
  }
  return values;
}

// One direction of an index: its keys in the order met, checked against the columns' order.
std::vector<int32_t> WalkIndex(TKDBLocalCursor& cursor, const TIndexColumns& index, bool backwards) {
  const std::string what = "index " + index.Name + (backwards ? " backwards" : "");
  std::vector<int32_t> keys;
  std::vector<std::unique_ptr<TKDBVariant>> previous;
  backwards ? cursor.InternalLast() : cursor.InternalFirst();
  while (true) {
    const TKDBGetRecordResult result = cursor.GetRecordBuffer(backwards ? grmPrior : grmNext);
    // Both grrEOF and grrBOF end the walk, whichever direction is taken.
    if (result == grrEOF || result == grrBOF) break;
    if (result != grrOK) throw TModelFault(what + ": a row could not be read");
    auto current = KeyValues(cursor, index);
    // The first row has nothing to compare with. Equal keys give 0 and pass, so repeated column
    // values are allowed in either direction.
    const int order = previous.empty() ? 0 : CompareKeys(previous, current, index);
    // Forwards, a positive comparison is out of order; backwards, rows must come in non-increasing
    // order, so a negative one is.
    if (backwards ? order < 0 : order > 0)
      throw TModelFault(what + ": row K=" + std::to_string(KeyOf(cursor)) + " out of order after K=" +
                        std::to_string(keys.back()));
    keys.push_back(KeyOf(cursor));
    previous = std::move(current);
  }
  return keys;
}

void CheckIndex(TCursorTestDatabase& database, const TModelRows& model, const TIndexColumns& index) {
  auto cursor = database.Open(KModelTable, index.Name);
  const std::vector<int32_t> forwards = WalkIndex(*cursor, index, false);
  const std::set<int32_t> found(forwards.begin(), forwards.end());
  // A row met twice shows up as a set smaller than the vector of keys walked.
  if (found.size() != forwards.size()) throw TModelFault("index " + index.Name + " holds a row twice");
  if (const std::string difference = KeyDifference(KeysOf(model, [](const TModelRow&) { return true; }), found);
      !difference.empty())
    throw TModelFault("index " + index.Name + ": " + difference);
  // The same cursor walks back. The backward walk must hold the same keys and the same number of
  // them, but its order is not compared with the reverse of the forward walk.
  std::vector<int32_t> backwards = WalkIndex(*cursor, index, true);
  if (std::set<int32_t>(backwards.begin(), backwards.end()) != found || backwards.size() != forwards.size())
    throw TModelFault("index " + index.Name + " backwards does not hold the rows it holds forwards");
  ExpectCount(*cursor, model.size(), "index " + index.Name);
}

}  // namespace

void ModelCheckTable(TCursorTestDatabase& database, const TModelRows& model) {
  CheckRows(database, model);
  // Each description from ModelIndexes is turned by KDBTestIndexOrder into the name, columns, case
  // and direction the index walk uses.
  for (const std::string& description : ModelIndexes()) CheckIndex(database, model, KDBTestIndexOrder(description));
}

namespace {

std::set<int32_t> FilteredKeys(TKDBLocalCursor& cursor, const std::string& filter, const std::string& what) {
  // The filter stays active on the cursor after this returns, so the caller's ExpectCount counts
  // filtered rows.
  cursor.ActivateFilters(filter, false, false);
  std::set<int32_t> found;
  cursor.InternalFirst();
  while (Next(cursor, what)) found.insert(KeyOf(cursor));
  return found;
}

}  // namespace

void ModelCheckFilter(TCursorTestDatabase& database, const TModelRows& model, const std::string& indexName,
                      const std::string& filter, const std::function<bool(const TModelRow&)>& admits) {
  auto cursor = database.Open(KModelTable, indexName);
  const std::string what = "filter " + filter + (indexName.empty() ? "" : " in the order of " + indexName);
  const std::set<int32_t> found = FilteredKeys(*cursor, filter, what);
  // On a mismatch, a second cursor in physical order with its record bitmap disabled runs the same
  // filter. The fault then gives the search plan, that plain walk's result and the fields of each
  // disputed row.
  if (const std::string difference = KeyDifference(KeysOf(model, admits), found); !difference.empty()) {
    // Whether a walk of every row in physical order, testing each, agrees with the model.
    auto plain = database.Open(KModelTable);
    plain->DisableRecordBitmap();
    const std::string physical = KeyDifference(KeysOf(model, admits), FilteredKeys(*plain, filter, what));
    throw TModelFault(what + ": " + difference + " (plan: " + cursor->LastSearchPlan() + "; in physical order " +
                      (physical.empty() ? "as the model" : physical) + ")" + Described(model, KeysOf(model, admits), found));
  }
  // At this point the rows found equal the model's admitted keys, so the count is held to both.
  ExpectCount(*cursor, found.size(), what);
}

void ModelCheckRange(TCursorTestDatabase& database, const TModelRows& model, int32_t from, int32_t to) {
  auto cursor = database.Open(KModelTable, "ByK");
  // Builds a key buffer for one K. The record buffer is swapped for a fresh key buffer, K is set
  // through the ordinary field setter, and swapping back restores the record buffer and returns
  // the filled key.
  auto keyBuffer = [&cursor](int32_t key) {
    std::vector<uint8_t> buffer = cursor->InternalInitKeyBuffer();
    cursor->RecordBuffer.swap(buffer);
    TKDBVariant value;
    value.SetAsInteger(key);
    cursor->SetFieldValue(value, cursor->VisibleFieldNo("K"));
    cursor->RecordBuffer.swap(buffer);
    return buffer;
  };
  const std::vector<uint8_t> start = keyBuffer(from), end = keyBuffer(to);
  cursor->ApplyRange(&start, &end, 1, 1, false, false);
  const std::string what = "range K " + std::to_string(from) + ".." + std::to_string(to);
  std::vector<int32_t> found;
  cursor->InternalFirst();
  while (Next(*cursor, what)) found.push_back(KeyOf(*cursor));
  // The model is iterated in ascending key order, and found must match it element by element: a
  // range of 3 to 5 over keys 1 to 9 expects exactly 3, 4, 5.
  std::vector<int32_t> expected;
  for (const auto& [key, row] : model)
    if (key >= from && key <= to) expected.push_back(key);
  if (found != expected)
    throw TModelFault(what + ": " + std::to_string(found.size()) + " rows instead of " + std::to_string(expected.size()) +
                      " or out of order; " + KeyDifference({expected.begin(), expected.end()}, {found.begin(), found.end()}));
  ExpectCount(*cursor, expected.size(), what);
}

void ModelCheckDistinct(TCursorTestDatabase& database, const TModelRows& model) {
  auto cursor = database.Open(KModelTable);
  cursor->ApplyDistinct({"EAN"}, {""}, {""});
  std::multiset<std::string> found;
  cursor->InternalFirst();
  while (Next(*cursor, "distinct EAN")) {
    TKDBVariant value;
    cursor->GetFieldValue(value, cursor->VisibleFieldNo("EAN"));
    // A null EAN is named "<null>", the same way the model spells an empty EAN.
    found.insert(value.IsNull() ? "<null>" : value.AsAnsiString());
  }
  std::multiset<std::string> expected;
  for (const auto& [key, row] : model) {
    const std::string ean = row.EAN.empty() ? "<null>" : row.EAN;
    // Each value is inserted only once, so a value the cursor returns twice makes the comparison
    // fail. A model with EANs A, A and empty expects {A, <null>}.
    if (!expected.count(ean)) expected.insert(ean);
  }
  if (found != expected) {
    std::string text;
    for (const std::string& ean : found) text += " " + ean;
    throw TModelFault("distinct EAN shows" + text + " (" + std::to_string(found.size()) + " values instead of " +
                      std::to_string(expected.size()) + ")");
  }
  ExpectCount(*cursor, expected.size(), "distinct EAN");
}
