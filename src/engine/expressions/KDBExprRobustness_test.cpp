// Mutated and truncated filter texts, fed to parsing and evaluation: every call ends with a
// result or an EKDBException, never with a crash, a hang or another exception.

#include <random>

#include "engine/expressions/KDBExprTestSupport.h"

namespace {

// Seeds are taken in turn by round % 10, so each one is mutated 300 times over the 3000 rounds.
const char* const SeedFilters[] = {
    "DS >= '01.02.2013' AND DS <= '28.02.2013'",
    "Název = 'abc*' OR Číslo_faktury LIKE 'F-1%'",
    "[Počet Ks] BETWEEN 1 AND 10 AND NOT Active IS FALSE",
    "UPPER(TRIM(Název)) || 'x' = SUBSTRING('abc' FROM 2 FOR 1)",
    "CASE WHEN Cena > 2 THEN ROUND(Cena, 1, HALFUP) ELSE CEIL(Cena) END >= 2",
    "COALESCE(Název, 'x') IN ('a', 'b', NULL) OR Poznámka LIKE '%a_b%' ESCAPE '!'",
    "TOSTRING(DS, 'DD.MM.YYYY') = '01.02.2013' AND TODATE('01.02.2013', 'DD.MM.YYYY') = DS",
    "CAST([Počet Ks] AS VARCHAR(3)) = '12' AND POS('a', Název) > LENGTH(WName) - 1",
    "EXTRACT(YEAR FROM DS) = 2013 AND DS + 1 > CURRENT_DATE - 30 AND DATE '2013-02-01' < SYSDATE",
    "(((Název = 'a') OR (Název = 'b')) AND [Select] <> -1 * (2 + 3) / 4)",
};

// The insert edit splices these in: unbalanced brackets and quotes, bare operators and keywords,
// numbers, field names and opened function calls.
const char* const Fragments[] = {"(", ")", "'", "\"", "[", "]", ",", ".", "*", "%", "||", "AND", "OR", "NOT",
                                  "IS", "NULL", "LIKE", "IN", "CASE", "WHEN", "END", "CAST", "ROUND", "-",
                                  "=", "<", " ", "0", "1.5", "Název", "DS", "ABS(", "COALESCE(", "::", "E"};

// Applies one to four random edits to Text and stops early once the text is empty, because the
// copy edit takes a modulo by the text's size.
std::string Mutate(std::string text, std::mt19937& random) {
  const int edits = 1 + static_cast<int>(random() % 4);
  for (int i = 0; i < edits && !text.empty(); ++i) {
    // pos runs from 0 to size inclusive, so an insert may append; an erase or resize at size
    // changes nothing.
    const size_t pos = random() % (text.size() + 1);
    switch (random() % 5) {
      case 0: text.erase(pos, 1 + random() % 6); break;
      case 1: text.insert(pos, Fragments[random() % std::size(Fragments)]); break;
      // Truncates at pos; pos 0 empties the text and ends the loop.
      case 2: text.resize(pos); break;
      case 3:
        // ' ' plus 0..94 gives a printable ASCII character from 0x20 to 0x7E.
        if (pos < text.size()) text[pos] = static_cast<char>(' ' + random() % 95);
        break;
      default: {
        // The text is nonempty here by the loop condition; substr clamps a copy of up to 12
        // characters at the text's end.
        const size_t from = random() % text.size();
        text.insert(pos, text.substr(from, 1 + random() % 12));
      }
    }
  }
  return text;
}

TEST_F(TReceiptRow, MutatedFiltersEndInResultOrEngineError) {
  Row.SetFieldText("Název", "abc");
  Row.SetFieldText("DS", "15.02.2013");
  Row.SetFieldText("Cena", "2.5");
  Row.SetFieldText("Poznámka", "a_b");
  // A fixed seed makes the sequence of mutated texts, and so any failing text, repeatable.
  std::mt19937 random(20130215);
  int parsed = 0;
  for (int round = 0; round < 3000; ++round) {
    const std::string text = Mutate(SeedFilters[round % std::size(SeedFilters)], random);
    // Each text is parsed once bound to Row and once with no cursor; only the bound parse is
    // evaluated.
    for (bool withCursor : {true, false}) {
      TKDBExpression expression;
      try {
        // caseInsensitive is set on every third round and partialKey on every even one.
        expression.ParseForFilter(withCursor ? &Row : nullptr, text, round % 3 == 0, round % 2 == 0);
        ++parsed;
        if (withCursor) {
          // The field nodes must point at the row image before the tree is evaluated.
          expression.AssignCursorBuffer(Row.RecordBuffer(), false);
          expression.GetResult();
          expression.GetDataType();
        }
      } catch (const EKDBException&) {
      } catch (const std::exception& e) {
        // Any exception other than EKDBException is a failure and is reported with its dynamic
        // type and message.
        ADD_FAILURE() << "'" << text << "' raised " << typeid(e).name() << ": " << e.what();
      }
      // When a root is present, this fails only if the root is a boolean node without children.
      EXPECT_TRUE(!expression.Root() || !expression.IsEmpty() || expression.Root()->ChildCount() > 0);
    }
    TKDBExpression value;
    // The default-value parser never raises, so it runs outside the try and its result is ignored.
    value.ParseForDefaultValueExpression(text);
  }
  // The mutations keep a good share of the texts valid, so evaluation is exercised too.
  EXPECT_GT(parsed, 1000);
}

// No node anywhere in a parsed tree has an empty child.
void ExpectNoEmptyChild(const TKDBExprNode& node) {
  for (const auto& child : node.Children) {
    // An ASSERT in a void helper returns only from this call, so the remaining siblings go
    // unchecked.
    ASSERT_NE(child, nullptr);
    ExpectNoEmptyChild(*child);
  }
}

TEST(KDBExprRobustness, OperatorsWithoutOperandsAddNoChild) {
  // Dangling or doubled operators and empty list items: each text must either raise EKDBException,
  // which skips it, or give a tree without null children.
  for (const char* text : {"x = 'a' ||", "x = 'a' || || 'b'", "x = 1 * ", "x = COALESCE(1,,2)", "x IN (1,,2)"}) {
    TKDBExpression e;
    try {
      e.ParseForFilter(nullptr, text, false, false);
    } catch (const EKDBException&) {
      continue;
    }
    ExpectNoEmptyChild(*e.Root());
  }
}

}  // namespace
