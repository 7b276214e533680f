// A differential test of index walks: random rows of every field type in a table with many
// indexes and in the same table without any, random filters over both; every filter must give
// the same rows through whatever index the plan picks, in every index order, as testing every
// row gives, and every index order must be the order of its columns' values.
//
// KDB_INDEX_AGREEMENT_SEED and KDB_INDEX_AGREEMENT_FILTERS choose another run than the fixed one
// (scripts/index-agreement.sh runs it with new seeds for as long as asked); a failure names its
// seed so that it can be replayed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>
#include <algorithm>
#include <map>
#include <set>

#include "engine/base/KDBException.h"
#include "engine/cursors/KDBCursorTestSupport.h"
#include "TestFolder.h"

namespace {

using TRow = std::map<std::string, std::string>;

struct TColumn {
  std::string Name;
  std::string Type;
};

const std::vector<TColumn> KColumns = {
    {"S", "VARCHAR(40)"},  {"W", "WIDESTRING(30)"}, {"I", "INTEGER"},   {"SI", "SMALLINT"},
    {"LI", "LARGEINT"},    {"BY", "BYTE"},          {"F", "FLOAT"},     {"B", "BOOLEAN"},
    {"D", "DATE"},         {"DT", "DATETIME"},      {"CU", "CURRENCY"},
};

// Name, columns, options as the test database reads them.
const std::vector<std::string> KIndexes = {
    "ByS:S",     "BySCI:S:ci",    "BySDesc:S:desc", "ByW:W",   "ByWCI:W:ci",   "ByI:I",  "ByIDesc:I:desc",
    "BySI:SI",   "ByLI:LI",       "ByBY:BY",        "ByF:F",   "ByB:B",        "ByD:D",  "ByDDesc:D:desc",
    "ByDT:DT",   "ByCU:CU",       "BySI_D:SI;D",    "ByS_I:S;I", "BySCI_D:S;D:ci",
};

using TIndexOrder = TKDBTestIndexOrder;

uint32_t SettingOr(const char* name, uint32_t fallback) {
  const char* text = std::getenv(name);
  return text && *text ? static_cast<uint32_t>(std::strtoul(text, nullptr, 10)) : fallback;
}

class TRandomValues {
 public:
  explicit TRandomValues(uint32_t seed) : FRandom(seed) {}

  int Number(int from, int to) { return std::uniform_int_distribution<int>(from, to)(FRandom); }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[static_cast<size_t>(Number(0, static_cast<int>(items.size()) - 1))];
  }
  bool OneIn(int n) { return Number(1, n) == 1; }

  // Czech words in every case, with accents, spaces around them, and long ones that share
  // their first 20 bytes and differ after them in case, accents or letters.
  std::string Text() {
    static const std::vector<std::string> words = {"čaj", "Čaj", "ČAJ", "caj", "kočka", "Kočka", "žába",
                                                   "Žába", "řepa", "šíp", "chata", "hrad", "a", "á", "Z"};
    static const std::vector<std::string> longPrefixes = {"Pxxxxxxxxxxxxxxxxxxx", "pxxxxxxxxxxxxxxxxxxx",
                                                          "Jogurt bílý Danone ", "jogurt bílý danone ",
                                                          "Jogurt bily Danone "};
    switch (Number(0, 5)) {
      case 0: return Pick(longPrefixes) + Pick(std::vector<std::string>{"2", "Z", "z", "á", "a", "150g", "ch"});
      case 1: return " " + Pick(words);
      case 2: return Pick(words) + " ";
      default: return Pick(words);
    }
  }
  std::string Integer(int64_t low, int64_t high) {
    const std::vector<int64_t> edges = {low, low + 1, -1, 0, 1, 2, 9, 10, 100, high - 1, high};
    std::vector<int64_t> inRange;
    for (const int64_t edge : edges)
      if (edge >= low && edge <= high) inRange.push_back(edge);
    return std::to_string(Pick(inRange));
  }
  std::string Float() { return Pick(std::vector<std::string>{"-1E300", "-2,5", "0", "0,5", "2,25", "10", "9", "1E10"}); }
  std::string Date() {
    const int year = Pick(std::vector<int>{1850, 1899, 1900, 1970, 1999, 2000, 2026, 2027, 2099, 2100});
    return std::to_string(Number(1, 28)) + "." + std::to_string(Number(1, 12)) + "." + std::to_string(year);
  }
  std::string DateTime() { return Date() + " " + std::to_string(Number(0, 23)) + ":" + std::to_string(Number(10, 59)) + ":00"; }

  // A value of the column's type as text, or empty for NULL.
  std::string Value(const TColumn& column) {
    if (OneIn(8)) return "";
    const std::string& type = column.Type;
    if (type.starts_with("VARCHAR") || type.starts_with("WIDESTRING")) return Text();
    if (type == "INTEGER") return Integer(INT32_MIN, INT32_MAX);
    if (type == "SMALLINT") return Integer(INT16_MIN, INT16_MAX);
    if (type == "LARGEINT") return Integer(INT64_MIN, INT64_MAX);
    if (type == "BYTE") return Integer(0, 255);
    if (type == "FLOAT" || type == "CURRENCY") return Float();
    if (type == "BOOLEAN") return OneIn(2) ? "TRUE" : "FALSE";
    if (type == "DATE") return Date();
    return DateTime();
  }

 private:
  std::mt19937 FRandom;
};

// Filters over the columns: comparisons with constants of the column's type and of others,
// BETWEEN, IN, LIKE, IS [NOT] NULL, UPPER and LOWER, two columns, joined by AND, OR and NOT.
class TRandomFilters {
 public:
  explicit TRandomFilters(TRandomValues& values) : FValues(values) {}

  std::string Filter() {
    std::string filter = Atom();
    for (int more = FValues.Number(0, 2); more > 0; --more)
      filter = (FValues.OneIn(3) ? "(" + filter + ")" : filter) + FValues.Pick(std::vector<std::string>{" AND ", " OR "}) + Atom();
    return FValues.OneIn(8) ? "NOT (" + filter + ")" : filter;
  }

 private:
  std::string Atom() {
    const TColumn& column = FValues.Pick(KColumns);
    const std::string constant = Constant(column);
    const std::string op = FValues.Pick(std::vector<std::string>{"=", "<>", "<", "<=", ">", ">="});
    switch (FValues.Number(0, 9)) {
      case 0: return column.Name + " IS " + (FValues.OneIn(2) ? "NOT " : "") + "NULL";
      case 1: return column.Name + " BETWEEN " + Constant(column) + " AND " + Constant(column);
      case 2: return column.Name + " IN (" + constant + ", " + Constant(column) + ")";
      case 3: return CaseFunction(op);
      case 4: return Pick2Columns(op);
      case 5: return IsText(column) ? column.Name + " LIKE '" + FirstLetters(FValues.Text()) + "%'"
                                    : column.Name + " " + op + " " + constant;
      case 6: return constant + " " + op + " " + column.Name;
      default: return column.Name + " " + op + " " + constant;
    }
  }
  static bool IsText(const TColumn& column) {
    return column.Type.starts_with("VARCHAR") || column.Type.starts_with("WIDESTRING");
  }
  static std::string FirstLetters(const std::string& text) { return text.substr(0, std::min<size_t>(text.size(), 3)); }
  static std::string Quoted(const std::string& text) { return "'" + text + "'"; }
  // A constant of the column's own type, or a quoted number for a number (compared as text), or
  // a number for a text (compared as text too).
  std::string Constant(const TColumn& column) {
    std::string value = FValues.Value(column);
    while (value.empty()) value = FValues.Value(column);
    if (IsText(column)) return FValues.OneIn(6) ? FValues.Integer(-5, 15) : Quoted(value);
    if (column.Type == "BOOLEAN") return value;
    if (column.Type == "DATE" || column.Type == "DATETIME") return Quoted(value);
    std::replace(value.begin(), value.end(), ',', '.');
    return FValues.OneIn(4) ? Quoted(value) : value;
  }
  std::string CaseFunction(const std::string& op) {
    const std::string function = FValues.OneIn(2) ? "UPPER" : "LOWER";
    const std::string text = FValues.Text();
    const std::string constant = function == "UPPER" ? AnsiUpper(text) : text;
    return function + "(" + (FValues.OneIn(2) ? "S" : "W") + ") " + op + " " + Quoted(constant);
  }
  static std::string AnsiUpper(std::string text) {
    static const std::vector<std::pair<std::string, std::string>> letters = {
        {"č", "Č"}, {"ž", "Ž"}, {"ř", "Ř"}, {"š", "Š"}, {"í", "Í"}, {"á", "Á"}};
    for (const auto& [lower, upper] : letters)
      for (size_t at; (at = text.find(lower)) != std::string::npos;) text.replace(at, lower.size(), upper);
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
  }
  std::string Pick2Columns(const std::string& op) {
    static const std::vector<std::pair<std::string, std::string>> pairs = {
        {"S", "W"}, {"I", "SI"}, {"LI", "I"}, {"F", "CU"}, {"D", "DT"}, {"BY", "SI"}};
    const auto& [left, right] = FValues.Pick(pairs);
    return left + " " + op + " " + right;
  }

  TRandomValues& FValues;
};

// A row of texts as the test database takes them; numbers with a fraction are set as numbers
// (a text does not cast to a floating type).
void InsertRow(TKDBLocalCursor& cursor, const TRow& row) {
  TRow texts;
  std::vector<std::pair<std::string, double>> numbers;
  for (const auto& [field, text] : row) {
    const bool fraction = (field == "F" || field == "CU") && !text.empty();
    if (fraction) {
      std::string number = text;
      std::replace(number.begin(), number.end(), ',', '.');
      numbers.emplace_back(field, std::stod(number));
    } else {
      texts[field] = text;
    }
  }
  cursor.InternalInitRecord(cursor.RecordBuffer, true);
  for (const auto& [field, text] : texts) KDBSetFieldText(cursor, field, text);
  for (const auto& [field, number] : numbers) {
    TKDBVariant value;
    value.SetAsDouble(number);
    cursor.SetFieldValue(value, cursor.VisibleFieldNo(field));
  }
  cursor.InternalPost(true);
  if (cursor.FErrorCode != 0) throw EKDBEngineError(cursor.FErrorCode, cursor.FErrorMessage);
}

// The outcome of a filter on a cursor: the Ids of its rows, or the error it raised.
struct TOutcome {
  std::multiset<std::string> Ids;
  std::string Error;
  bool operator==(const TOutcome&) const = default;
};

TOutcome Select(TKDBLocalCursor& cursor, const std::string& filter, bool caseInsensitive, bool partialKey) {
  TOutcome outcome;
  try {
    cursor.ActivateFilters(filter, caseInsensitive, partialKey);
    for (const std::string& id : KDBColumn(cursor, "Id")) outcome.Ids.insert(id);
  } catch (const EKDBException& e) {
    outcome.Error = "raised";
  }
  return outcome;
}

std::string Described(const TOutcome& outcome) {
  if (!outcome.Error.empty()) return "an error";
  std::string text = std::to_string(outcome.Ids.size()) + " rows:";
  for (const std::string& id : outcome.Ids) text += " " + id;
  return text;
}

// The first place where the cursor's rows (in its index's order) are out of the order of the
// index's columns, or empty.
std::string OrderFault(TKDBLocalCursor& cursor, const TIndexOrder& order) {
  std::vector<int32_t> fieldNos;
  for (const std::string& column : order.Columns) fieldNos.push_back(cursor.VisibleFieldNo(column));
  std::vector<TKDBVariant> previous;
  cursor.InternalFirst();
  for (int row = 0; cursor.GetRecordBuffer(grmNext) == grrOK; ++row) {
    std::vector<TKDBVariant> current(fieldNos.size());
    for (size_t i = 0; i < fieldNos.size(); ++i) cursor.GetFieldValue(current[i], fieldNos[i]);
    for (size_t i = 0; i < current.size() && !previous.empty(); ++i) {
      int order_ = KDBCompareColumn(previous[i], current[i], order.CaseInsensitive);
      if (order.Descending) order_ = -order_;
      if (order_ < 0) break;
      if (order_ > 0)
        return "row " + std::to_string(row) + " of " + order.Name + ": '" + previous[i].AsAnsiString() +
               "' before '" + current[i].AsAnsiString() + "'";
    }
    previous = std::move(current);
  }
  return "";
}

class KDBIndexAgreementTest : public ::testing::Test {
 protected:
  TTestFolder FFolder;
  TCursorTestDatabase FDatabase{FFolder.File("agreement.kdb")};
};

// The filters where index walks were seen to disagree: a number compared with a quoted number
// (compared as texts), UPPER of wide text (every letter mapped, where its case-insensitive key
// folds a-z only), and texts equal in their letters over the 20 bytes a key keeps.
TEST_F(KDBIndexAgreementTest, IndexWalksAgreeWhereTheRulesOfKeyAndRowTestDiffer) {
  const std::vector<std::string> fields = {"Id:INTEGER", "I:INTEGER", "SI:SMALLINT", "LI:LARGEINT", "F:FLOAT",
                                           "W:WIDESTRING(20)", "S:VARCHAR(40)"};
  FDatabase.CreateTable("Indexed", fields, {"ByI:I", "BySI:SI", "ByLI:LI", "ByF:F", "ByW:W:ci", "ByS:S"});
  FDatabase.CreateTable("Plain", fields);
  for (const std::string table : {"Indexed", "Plain"}) {
    auto cursor = FDatabase.Open(table);
    InsertRow(*cursor, {{"Id", "1"}, {"I", "10"}, {"SI", "10"}, {"LI", "10"}, {"F", "10"}, {"W", "čaj"},
                           {"S", "Pxxxxxxxxxxxxxxxxxxx2"}});
    InsertRow(*cursor, {{"Id", "2"}, {"I", "9"}, {"SI", "9"}, {"LI", "9"}, {"F", "9"}, {"W", "Čaj"},
                           {"S", "pxxxxxxxxxxxxxxxxxxxZ"}});
  }
  auto indexed = FDatabase.Open("Indexed");
  auto plain = FDatabase.Open("Plain");
  const struct {
    std::string Filter;
    std::multiset<std::string> Ids;
  } cases[] = {
      {"I < '5'", {"1"}},          {"I >= '10'", {"1", "2"}},  {"SI < '5'", {"1"}},
      {"LI >= '10'", {"1", "2"}},  {"F < '5'", {"1"}},         {"UPPER(W) = 'ČAJ'", {"1", "2"}},
      {"LOWER(W) = 'čaj'", {"1", "2"}}, {"S > 'Pxxxxxxxxxxxxxxxxxxx2'", {"2"}},
      {"S < 'pxxxxxxxxxxxxxxxxxxxZ'", {"1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Filter);
    EXPECT_EQ(Select(*plain, c.Filter, false, false).Ids, c.Ids);
    const TOutcome walked = Select(*indexed, c.Filter, false, false);
    EXPECT_EQ(walked.Ids, c.Ids) << indexed->LastSearchPlan();
  }
  auto byS = FDatabase.Open("Indexed", "ByS");
  EXPECT_EQ(KDBColumn(*byS, "Id"), (std::vector<std::string>{"1", "2"}));
}

TEST_F(KDBIndexAgreementTest, EveryFilterSelectsTheSameRowsThroughEveryIndexAndEveryIndexIsInOrder) {
  const uint32_t seed = SettingOr("KDB_INDEX_AGREEMENT_SEED", 31);
  const uint32_t filters = SettingOr("KDB_INDEX_AGREEMENT_FILTERS", 250);
  SCOPED_TRACE("seed " + std::to_string(seed) + " (KDB_INDEX_AGREEMENT_SEED replays it)");
  std::vector<std::string> fields = {"Id:INTEGER"};
  for (const TColumn& column : KColumns) fields.push_back(column.Name + ":" + column.Type);
  FDatabase.CreateTable("Indexed", fields, KIndexes);
  FDatabase.CreateTable("Plain", fields);
  TRandomValues values(seed);
  {
    auto indexed = FDatabase.Open("Indexed");
    auto plain = FDatabase.Open("Plain");
    FDatabase.Session.StartTransaction();
    for (int id = 1; id <= 600; ++id) {
      TRow row = {{"Id", std::to_string(id)}};
      for (const TColumn& column : KColumns) row[column.Name] = values.Value(column);
      InsertRow(*indexed, row);
      InsertRow(*plain, row);
    }
    FDatabase.Session.Commit(false);
  }
  auto plain = FDatabase.Open("Plain");
  auto indexed = FDatabase.Open("Indexed");
  std::vector<std::pair<TIndexOrder, std::unique_ptr<TKDBLocalCursor>>> orders;
  for (const std::string& description : KIndexes) {
    TIndexOrder order = KDBTestIndexOrder(description);
    orders.emplace_back(order, FDatabase.Open("Indexed", order.Name));
    EXPECT_EQ(OrderFault(*orders.back().second, order), "");
  }
  TRandomFilters random(values);
  for (uint32_t i = 0; i < filters; ++i) {
    const std::string filter = random.Filter();
    const bool caseInsensitive = values.OneIn(4);
    const bool partialKey = values.OneIn(2);
    SCOPED_TRACE(filter + (caseInsensitive ? " [ignoring case]" : "") + (partialKey ? " [partial]" : ""));
    const TOutcome expected = Select(*plain, filter, caseInsensitive, partialKey);
    const TOutcome walked = Select(*indexed, filter, caseInsensitive, partialKey);
    ASSERT_EQ(walked, expected) << Described(walked) << " instead of " << Described(expected) << "\nplan: "
                                << indexed->LastSearchPlan();
    const auto& [order, cursor] = orders[i % orders.size()];
    const TOutcome inOrder = Select(*cursor, filter, caseInsensitive, partialKey);
    ASSERT_EQ(inOrder, expected) << order.Name << ": " << Described(inOrder) << " instead of " << Described(expected)
                                 << "\nplan: " << cursor->LastSearchPlan();
    if (expected.Error.empty()) {
      ASSERT_EQ(OrderFault(*cursor, order), "");
    }
  }
}

}  // namespace
