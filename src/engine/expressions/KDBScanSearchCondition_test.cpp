/*
 * Checks how a condition list derives key conditions from a filter and how a search then uses
 * them, over a fixture row with ten indexes. Derive parses a filter into the list's only
 * expression entry (entry 0) and derives the key conditions after it. Describe and Keys read each
 * key back through its index's columns, and KeyPasses compares a row with a key the way an index
 * would. With these helpers the tests check the derived keys as text, and that a walked key plus
 * what is left of the filter finds exactly the filter's rows. They also check that extracted nodes
 * come back in place, how removal renumbers the chosen conditions, that AddCondition copies, and
 * the raised errors.
 */
#include "engine/expressions/KDBScanSearchCondition.h"

#include <array>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/expressions/KDBExprTestSupport.h"
#include "engine/metadata/KDBFieldValue.h"
#include "engine/metadata/KDBIndexDef.h"

namespace {

// IBMine is a temporary index of this session and IDSOther one of another session, so derivations
// here offer keys on IBMine but not on IDSOther.
constexpr int32_t Session = 1;  // the searching session

// A filter and the conditions of one search over it.
struct TSearch {
  // The list keeps a raw pointer to Filter, so the two live together; Derive hands the pair out
  // through unique_ptr so that Filter's address never moves.
  TKDBExpression Filter;
  TKDBScanSearchConditionArray Conditions;
};

// A row of receipts with an index set covering the cases: ascending and descending, two
// columns, case rules, a CLOB, and temporary indexes of this and of another session.
class TScanConditions : public ::testing::Test {
 protected:
  void SetUp() override {
    Row.AddField("A", aftInteger);
    Row.AddField("B", aftInteger);
    // Eight characters, so 'abcdefgh' fits and 'abcdefghi' yields no key; WName likewise takes
    // four.
    Row.AddField("Název", aftString, 8);
    Row.AddField("WName", aftWideString, 4);
    Row.AddField("DS", aftDate);
    Row.AddField("Poznámka", aftMemo);
    AddIndex("IA", {"A"});
    AddIndex("IADesc", {"-A"});
    AddIndex("IAB", {"A", "B"});
    AddIndex("IName", {"Název"});
    AddIndex("INameCI", {"~NÁZEV"});
    AddIndex("IW", {"WName"});
    AddIndex("IDS", {"DS"});
    AddIndex("IMemo", {"Poznámka"});
    AddIndex("IBMine", {"B"}, Session);
    AddIndex("IDSOther", {"DS"}, Session + 1);
  }

  // Columns as "A" (ascending), "-A" (descending), "~A" (ignoring case); a temporary index
  // when the owning session is given.
  TKDBIndexDef& AddIndex(const std::string& name, std::initializer_list<std::string> columns,
                         int32_t temporaryOfSession = -1) {
    TKDBIndexDef& def = *Indexes.AddCreated();
    def.FName = name;
    // GetCount already counts the new definition, so the object IDs run 101 for IA, 102 for
    // IADesc, 103 for IAB and so on; the tests use 101 and 103 directly.
    def.FObjectID = 100 + Indexes.GetCount();
    def.FTemporary = temporaryOfSession >= 0;
    // -1 when the index belongs to no session.
    def.FSessionID = temporaryOfSession;
    for (const std::string& column : columns) {
      TKDBIndexColumn& added = def.FIndexColumns.emplace_back();
      added.FDescending = column[0] == '-';
      added.FCaseInsensitive = column[0] == '~';
      // Only the first character is checked for a marker, and the marker is stripped before the
      // name is stored.
      added.FFieldName = added.FDescending || added.FCaseInsensitive ? column.substr(1) : column;
    }
    return def;
  }

  // The filter as the only expression entry of a search, with the key conditions derived.
  std::unique_ptr<TSearch> Derive(const std::string& filter, bool caseInsensitive = false) {
    auto search = std::make_unique<TSearch>();
    search->Filter.ParseForFilter(&Row, filter, caseInsensitive, true);
    search->Conditions.AddExpression(&search->Filter);
    search->Conditions.CreateIndexScanConditionsFromExpressions(Indexes, Session);
    return search;
  }

  // IndexID holds the index's object ID, not its position in the list.
  const TKDBIndexDef& IndexOf(const TKDBScanSearchCondition& condition) const {
    return *static_cast<TKDBIndexDef*>(Indexes.GetDefByObjectId(condition.IndexID));
  }

  void ReadKeyColumn(const TKDBScanSearchCondition& condition, int32_t column, const uint8_t* row,
                     TKDBVariant& value) const {
    // A key buffer is laid out as a whole row image, so the same lookup by field number reads a
    // key column either from a key buffer or from a row.
    const int32_t fieldNo = Row.FieldNo(IndexOf(condition).Column(column).FFieldName);
    GetFieldValue(value, Row.FieldDefs(), Row.FieldDefs(), fieldNo, true, row);
  }

  // "IA >= 5", "IAB = 1,NULL": the index, the condition and the key values read back from the
  // key buffer over the key's columns.
  std::string Describe(const TKDBScanSearchCondition& condition) const {
    // Condition's value indexes this list, so the list has to keep the order of the search
    // condition enumeration.
    static const char* const Signs[] = {"none", "=", "<", ">", "<=", ">="};
    std::string text = IndexOf(condition).FName + " " + Signs[condition.Condition] + " ";
    for (int32_t column = 0; column < condition.KeyFieldCount; ++column) {
      TKDBVariant value;
      ReadKeyColumn(condition, column, condition.KeyRecordBuffer, value);
      // A NULL key column prints as NULL, as in 'IAB = 1,NULL'.
      text += (column ? "," : "") + (value.IsNull() ? std::string("NULL") : value.AsAnsiString());
    }
    return text;
  }

  // The key conditions of the search, in list order, parted by " | ".
  std::string Keys(const TSearch& search) const {
    std::string text;
    for (int32_t i = 0; i < search.Conditions.Count(); ++i) {
      // Entries that have an expression (entry 0, the filter) are left out.
      if (!search.Conditions[i].Expression) text += (text.empty() ? "" : " | ") + Describe(search.Conditions[i]);
    }
    return text;
  }

  // A key condition such as a search puts in itself (a key search, a range bound): column A of
  // the index set to Value.
  void MakeKeyOnA(TKDBScanSearchCondition& condition, int32_t indexID, TKDBSearchCondition searchCondition,
                  int32_t value) const {
    condition.IndexID = indexID;
    condition.Condition = searchCondition;
    // Every field starts as NULL and only A is set; with KeyFieldCount 1, only the index's first
    // column takes part in a compare.
    condition.InitKeyRecordBuffer(Row.FieldDefs());
    TKDBVariant a;
    a.SetAsInteger(value);
    SetFieldValue(a, Row.FieldDefs(), Row.FieldDefs(), Row.FieldNo("A"), true, condition.KeyRecordBuffer);
    condition.KeyFieldCount = 1;
  }

  // Whether the row's key passes the condition as an index compares keys: column by column
  // over the key's columns, NULL before every value, a descending column the other way round.
  bool KeyPasses(const TKDBScanSearchCondition& condition, const uint8_t* row) const {
    // Example: '5 < A' gives IADesc < 5. For a row with A = 7 the compare is greater, giving order
    // 1, which the descending column flips to -1, so scLower passes the row.
    int order = 0;
    // The first column that differs decides; equal columns go on to the next.
    for (int32_t column = 0; column < condition.KeyFieldCount && order == 0; ++column) {
      const TKDBIndexColumn& indexColumn = IndexOf(condition).Column(column);
      TKDBVariant rowValue, keyValue;
      ReadKeyColumn(condition, column, row, rowValue);
      ReadKeyColumn(condition, column, condition.KeyRecordBuffer, keyValue);
      const TKDBCompareResult result =
          rowValue.Compare(keyValue, false, indexColumn.FCaseInsensitive, condition.PartialCompare);
      order = result == cmprLower ? -1 : result == cmprGreater ? 1 : 0;
      if (indexColumn.FDescending) order = -order;
    }
    switch (condition.Condition) {
      case scEqual: return order == 0;
      case scLower: return order < 0;
      case scGreater: return order > 0;
      case scLowerEqual: return order <= 0;
      case scGreaterEqual: return order >= 0;
      // scNone passes no row.
      default: return false;
    }
  }

  // Row images for A, B, Název, DS (empty texts are NULL).
  std::vector<std::vector<uint8_t>> Rows(std::initializer_list<std::array<const char*, 4>> values) {
    std::vector<std::vector<uint8_t>> rows;
    for (const auto& row : values) {
      Row.ClearFields();
      Row.SetFieldText("A", row[0]);
      Row.SetFieldText("B", row[1]);
      Row.SetFieldText("Název", row[2]);
      Row.SetFieldText("DS", row[3]);
      // Each row is a copy of the full memory row image, the same size as a key buffer.
      rows.emplace_back(Row.RecordBuffer(), Row.RecordBuffer() + Row.FieldDefs().GetMemoryRecordBufferSize());
    }
    return rows;
  }

  TKDBRowImage Row;
  TKDBIndexDefs Indexes;
};

TEST_F(TScanConditions, KeyConditionsDerivedFromFilters) {
  const struct {
    const char* Filter;
    bool CaseInsensitive;
    const char* Keys;
  } cases[] = {
      {"A = 5", false, "IA = 5 | IADesc = 5 | IAB = 5"},
      {"5 < A", false, "IA > 5 | IADesc < 5 | IAB > 5"},
      {"A <= 5", false, "IA <= 5 | IADesc >= 5 | IAB <= 5"},
      {"A <> 5", false, ""},
      {"A > 5 OR A < 2", false, ""},
      {"NOT (A = 5)", false, ""},
      {"A BETWEEN 1 AND 5", false, ""},
      {"Název LIKE 'ab%'", false, ""},  // a prefix comparison
      {"Název = 'abc*'", false, ""},
      {"Název = 'abc'", false, "IName = abc"},
      {"název = 'abc'", true, "INameCI = abc"},
      {"UPPER(Název) = 'ČOČKA'", false, "INameCI = ČOČKA"},
      {"UPPER(Název) = 'Čočka'", false, ""},
      {"'abc' = LOWER(Název)", false, "INameCI = abc"},
      {"UPPER(DS) = '1.2.2013'", false, ""},  // compares texts, not dates
      {"Název = 'abcdefgh'", false, "IName = abcdefgh"},
      {"Název = 'abcdefghi'", false, ""},  // one longer than the field
      {"WName = 'abcd'", false, "IW = abcd"},
      {"WName = 'abcde'", false, ""},
      {"A = 1 AND B = 2", false, "IA = 1 | IADesc = 1 | IAB = 1,2 | IBMine = 2"},
      {"A > 1 AND B = 2", false, "IA > 1 | IADesc < 1 | IAB > 1 | IBMine = 2"},
      {"B = 2", false, "IBMine = 2"},
      {"A = 1 AND B IS NULL", false, "IA = 1 | IADesc = 1 | IAB = 1,NULL | IBMine = NULL"},
      {"A IS NOT NULL", false, "IA > NULL | IADesc < NULL | IAB > NULL"},
      {"DS = '01.02.2013'", false, "IDS = 1.2.2013"},  // not on the other session's index
      {"DS = TIMESTAMP '2013-02-01 12:00:00'", false, ""},
      {"A = 5.5", false, ""},
      {"Název = ''", false, "IName = NULL | INameCI = NULL"},  // IS NULL
      {"Název >= ''", false, "IName >= NULL"},                 // '' is NULL, as in a row
      {"Poznámka = 'x'", false, ""},
      {"A = B", false, ""},
  };
  // In the table, a key on A is offered on IA, IADesc and IAB, the descending index with its sign
  // turned (5 < A gives IADesc < 5). <>, OR, NOT and BETWEEN give no key, and IS NOT NULL becomes
  // a key greater than NULL. A text longer than its field, a fraction against an integer, a
  // timestamp against a date, a memo or another column gives none.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Filter);
    auto search = Derive(c.Filter, c.CaseInsensitive);
    EXPECT_EQ(Keys(*search), c.Keys);
    // Starts at 1 because entry 0 is the filter itself; every derived key uses a full row image
    // and compares whole values.
    for (int32_t i = 1; i < search->Conditions.Count(); ++i) {
      const TKDBScanSearchCondition& derived = search->Conditions[i];
      EXPECT_TRUE(derived.CreatedFromExpression);
      EXPECT_FALSE(derived.PartialCompare);
      EXPECT_EQ(derived.KeyRecordBufferSize, Row.FieldDefs().GetMemoryRecordBufferSize());
    }
  }
  // UPPER leaves its comparison ignoring case for good.
  auto search = Derive("UPPER(Název) = 'ABC'");
  EXPECT_TRUE(search->Filter.Root()->FCaseInsensitive);
}

// Only equalities extend a key, and only keys that are equalities themselves.
TEST_F(TScanConditions, TheSearchsOwnEqualityIsExtendedByTheFiltersEqualities) {
  // Built by hand so that a key condition the search made itself is in the list before derivation
  // runs.
  TSearch search;
  search.Filter.ParseForFilter(&Row, "B = 2 AND A > 0", false, true);
  search.Conditions.AddExpression(&search.Filter);
  TKDBScanSearchCondition key;
  // Object ID 103 is IAB; the key covers only its first column, A, which leaves B open for the
  // filter's B = 2.
  MakeKeyOnA(key, 103, scEqual, 1);  // on IAB
  search.Conditions.AddCondition(key);
  search.Conditions.CreateIndexScanConditionsFromExpressions(Indexes, Session);
  // B = 2 extends the search's own key to IAB = 1,2. A > 0 is no equality, so the derived IAB > 0
  // stays one column wide and does not extend the added key.
  EXPECT_EQ(Keys(search), "IAB = 1,2 | IBMine = 2 | IA > 0 | IADesc < 0 | IAB > 0");
  // The B = 2 node (the AND's first operand) is listed, so a search walking this key takes that
  // node out of the filter.
  EXPECT_EQ(search.Conditions[1].ParentExpressionNodes, std::vector<TKDBExprNode*>{search.Filter.Root()->Children[0].get()});
  // Extending leaves the condition the search's own, so removing unused derived conditions keeps
  // it.
  EXPECT_FALSE(search.Conditions[1].CreatedFromExpression);
}

// Whichever key conditions a search walks (one, or two on one index as a range), the rows it
// finds are the rows the filter passes.
TEST_F(TScanConditions, AWalkedKeyFindsExactlyTheRowsTheFilterPasses) {
  // Row 0 is all NULL; the texts differ only in case or length, and the dates sit on and just past
  // the bounds of the DS range filters.
  const auto rows = Rows({{"", "", "", ""},
                          {"2", "2", "abc", "1.2.2013"},
                          {"5", "", "ABC", "15.2.2013"},
                          {"5", "2", "abcdefgh", "28.2.2013"},
                          {"7", "9", "Abc", "1.3.2013"}});
  const struct {
    const char* Filter;
    bool CaseInsensitive;
  } filters[] = {
      {"A = 5", false},           {"A <= 5", false},
      {"5 > A", false},           {"A >= 2 AND A < 7", false},
      {"A = 5 AND B = 2", false}, {"A = 5 AND B IS NULL", false},
      {"A IS NULL", false},       {"A IS NOT NULL", false},
      {"A = NULL", false},        {"A = 5.0", false},
      {"Název = 'abc'", false},   {"Název = 'abc'", true},
      {"UPPER(Název) = 'ABC'", false}, {"Název >= ''", false},
      {"Název = ''", false},      {"DS >= '01.02.2013' AND DS <= '28.02.2013'", false},
      {"DS <= '28.02.2013'", false},
  };
  for (const auto& f : filters) {
    SCOPED_TRACE(f.Filter);
    auto search = Derive(f.Filter, f.CaseInsensitive);
    TKDBExpression& filter = search->Filter;
    TKDBScanSearchConditionArray& conditions = search->Conditions;
    std::vector<bool> passes;
    // What the whole filter passes, recorded before any node is extracted.
    for (const auto& row : rows) {
      filter.AssignCursorBuffer(row.data(), false);
      passes.push_back(filter.GetResult());
    }
    int walks = 0;
    // Each key is walked alone (end == start, passed on as -1) and paired as a range with every
    // later key on the same index.
    for (int32_t start = 1; start < conditions.Count(); ++start) {
      for (int32_t end = start; end < conditions.Count(); ++end) {
        if (conditions[end].IndexID != conditions[start].IndexID) continue;
        SCOPED_TRACE(Describe(conditions[start]) + (end == start ? "" : " and " + Describe(conditions[end])));
        ++walks;
        // Scoped to one iteration, so the nodes are back before the next walk.
        TKDBExtractedConditions extracted(conditions, start, end == start ? -1 : end);
        for (size_t r = 0; r < rows.size(); ++r) {
          filter.AssignCursorBuffer(rows[r].data(), false);
          // A row counts as found when it lies within both bounds and passes what is left of the
          // filter; with a single key the same bound is simply tested twice.
          const bool found = KeyPasses(conditions[start], rows[r].data()) && KeyPasses(conditions[end], rows[r].data()) &&
                             (filter.IsEmpty() || filter.GetResult());
          EXPECT_EQ(found, passes[r]) << "row " << r;
        }
      }
    }
    // Each filter in the list must offer at least one key.
    EXPECT_GT(walks, 0);
  }
}

TEST_F(TScanConditions, ChosenNodesLeaveTheirExpressionForTheSearchAndComeBackInPlace) {
  auto search = Derive("DS >= '01.02.2013' AND Název = 'abc' AND DS <= '28.02.2013'");
  TKDBExpression& filter = search->Filter;
  TKDBScanSearchConditionArray& conditions = search->Conditions;
  // The tree text before extraction, compared again after the nodes are returned.
  const std::string whole = TreeText(*filter.Root());
  ASSERT_EQ(Keys(*search), "IDS >= 1.2.2013 | IName = abc | IDS <= 28.2.2013");
  // The two DS bounds form the range; IName = abc (entry 2) is not used.
  int32_t scanNo = 1, scanEndNo = 3;
  // Entry 2 is removed, so the end number moves from 3 to 2 before extraction uses it.
  conditions.RemoveUnusedConditionsCreatedFromExpressions(scanNo, scanEndNo);
  conditions.ExtractChosenConditionsFromExpressions(scanNo, scanEndNo);
  // Only the two DS nodes are out; the AND keeps the unused Název operand, so the filter still
  // tests rows.
  EXPECT_EQ(TreeText(*filter.Root()), "AND[EQ[Název,'abc']]");
  EXPECT_FALSE(filter.IsEmpty());
  conditions.ReturnExtractedConditionsToExpressions(scanNo, scanEndNo);
  EXPECT_EQ(TreeText(*filter.Root()), whole);

  // Every operand out: an AND without operands, empty; a search failing in between still
  // gives them back.
  auto range = Derive("DS >= '01.02.2013' AND DS <= '28.02.2013'");
  const std::string rangeWhole = TreeText(*range->Filter.Root());
  try {
    // The numbers may come in either order; here they choose entries 1 and 2, the two bounds,
    // which are both of the AND's operands.
    TKDBExtractedConditions extracted(range->Conditions, 2, 1);
    EXPECT_TRUE(range->Filter.IsEmpty());
    EXPECT_TRUE(range->Filter.Root()->Children.empty());
    // The destructor puts the operands back during unwinding.
    throw std::runtime_error("the search failed");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(TreeText(*range->Filter.Root()), rangeWhole);

  // A root taken out leaves no tree; returning a node twice (two chosen conditions standing
  // for it) gives it back once.
  auto single = Derive("A = 5");
  TKDBExprNode* root = single->Filter.Root();
  // 'A = 5' gives IA, IADesc and IAB keys, all from the one root node, so choosing entries 1 and 2
  // names that node twice.
  single->Conditions.ExtractChosenConditionsFromExpressions(1, 2);
  EXPECT_EQ(single->Filter.Root(), nullptr);
  EXPECT_TRUE(single->Filter.IsEmpty());
  single->Conditions.ReturnExtractedConditionsToExpressions(1, 2);
  EXPECT_EQ(single->Filter.Root(), root);
  EXPECT_EQ(TreeText(*root), "EQ[A,5]");
}

TEST_F(TScanConditions, RemovingUnusedDerivedConditionsKeepsTheChosenNumbersOnTheirConditions) {
  const struct {
    int32_t ScanNo, ScanEndNo;
    const char* Kept;
    int32_t KeptScanNo, KeptScanEndNo;
  } cases[] = {
      {2, 4, "IADesc = 5 | IDS = 1.2.2013 | IA >= 0", 1, 2},
      {4, 2, "IADesc = 5 | IDS = 1.2.2013 | IA >= 0", 2, 1},
      {3, -1, "IAB = 5 | IA >= 0", 1, -1},
      {-1, -1, "IA >= 0", -1, -1},
  };
  for (const auto& c : cases) {
    // Derived afresh for each case, since removal changes the list. The entries are 1 IA = 5, 2
    // IADesc = 5, 3 IAB = 5 and 4 IDS = 1.2.2013, with the added bound IA >= 0 at 5.
    auto search = Derive("A = 5 AND DS = '01.02.2013'");
    // A key condition the search put in itself (a range bound) is never removed.
    TKDBScanSearchCondition bound;
    MakeKeyOnA(bound, 101, scGreaterEqual, 0);
    search->Conditions.AddCondition(bound);
    int32_t scanNo = c.ScanNo, scanEndNo = c.ScanEndNo;
    // With 2 and 4 chosen, entries 1 and 3 go, the kept entries close up, and the numbers become 1
    // and 2; -1 stays -1.
    search->Conditions.RemoveUnusedConditionsCreatedFromExpressions(scanNo, scanEndNo);
    std::string kept;
    for (int32_t i = 1; i < search->Conditions.Count(); ++i)
      kept += (i > 1 ? " | " : "") + Describe(search->Conditions[i]);
    EXPECT_EQ(kept, c.Kept) << c.ScanNo << ", " << c.ScanEndNo;
    EXPECT_EQ(scanNo, c.KeptScanNo);
    EXPECT_EQ(scanEndNo, c.KeptScanEndNo);
  }
}

TEST_F(TScanConditions, AddedConditionsAreCopiesWithTheirOwnKey) {
  // A buffer the source does not own.
  uint8_t external[] = {1, 2, 3};
  TKDBScanSearchCondition source(true);
  source.KeyRecordBuffer = external;
  source.KeyRecordBufferSize = sizeof external;
  source.IndexID = 7;
  source.Condition = scLower;
  TKDBScanSearchConditionArray conditions;
  // The key bytes are copied at once, so the change to external just below must not reach the
  // copy.
  conditions.AddCondition(source);
  external[0] = 9;
  const TKDBScanSearchCondition& copy = conditions[0];
  ASSERT_NE(copy.KeyRecordBuffer, external);
  EXPECT_EQ(std::vector<uint8_t>(copy.KeyRecordBuffer, copy.KeyRecordBuffer + 3), (std::vector<uint8_t>{1, 2, 3}));
  // The copy owns its buffer, whatever the source did.
  EXPECT_FALSE(copy.FExternalKeyRecordBuffer);
  EXPECT_EQ(copy.IndexID, 7);
  EXPECT_EQ(copy.Condition, scLower);
}

TEST_F(TScanConditions, Errors) {
  TKDBScanSearchConditionArray conditions;
  // A null expression entry, so the list counts one item in the messages below.
  conditions.AddExpression(nullptr);
  // A default condition has neither an expression nor an index.
  EXPECT_EQ(KDBRaisedBy([&] { conditions.AddCondition(TKDBScanSearchCondition()); }),
            (TKDBRaised{10388, "Invalid scan condition - indexID = -1, count = 1 - Native error: 10388"}));
  EXPECT_EQ(KDBRaisedBy([&] { conditions.Delete(1); }),
            (TKDBRaised{10413, "Invalid item number - ItemNo = 1, ItemCount = 1 - Native error: 10413"}));
  EXPECT_EQ(KDBRaisedBy([&] { conditions.Delete(-1); }).Code, 10413);
  // Slot 1 now exists but is empty.
  conditions.Items.push_back(nullptr);
  EXPECT_EQ(KDBRaisedBy([&] { conditions.Delete(1); }), (TKDBRaised{10414, "Nil pointer occured - Native error: 10414"}));

  // IA, the first index added.
  const TKDBIndexDef& ia = *Indexes.GetIndexDef(0);
  // An index definition with no columns.
  TKDBIndexDef noColumns;
  struct {
    const char* Filter;
    bool Bound;
    const TKDBIndexDef& Index;
    TKDBRaised Raised;
  } cases[] = {
      {"A = B", true, ia, {20055, "Pointer is nil - Native error: 20055"}},
      {"A = 5", false, ia, {20054, "Pointer is nil - Native error: 20054"}},
      {"A = 5", true, noColumns, {20057, "Invalid index for search - Native error: 20057"}},
      {"A IS NULL", false, ia, {20254, "Pointer is nil - Native error: 20254"}},
      {"A IS NULL", true, noColumns, {20255, "Invalid index for search - Native error: 20255"}},
  };
  for (const auto& c : cases) {
    TKDBExpression filter;
    // When Bound is false, the filter is parsed with no row image.
    filter.ParseForFilter(c.Bound ? &Row : nullptr, c.Filter, false, false);
    // The root is asked directly to add itself as a key condition, so each case reaches exactly
    // one raising path; the codes tell the paths apart.
    EXPECT_EQ(KDBRaisedBy([&] { filter.Root()->AddAsIndexScanCondition(conditions, c.Index, filter); }), c.Raised)
        << c.Filter;
  }
}

}  // namespace
