/*
 * Tests the CSV writer and reader from KdbCsv.h without involving any field types. The writer
 * quotes every non-NULL cell, leaves a NULL cell empty and ends each record with CRLF. The reader
 * gives back the same cells and the line on which each record starts. It also accepts unquoted
 * fields, LF line ends, a missing final line end and a byte order mark, and its errors name the
 * line where the problem lies.
 */
#include "csv/KdbCsv.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using TCells = std::vector<TKdbCsvCell>;

// No header is written, so each record's line number follows only from the records themselves.
std::string Written(const std::vector<TCells>& records) {
  std::ostringstream out;
  TKdbCsvWriter writer(out);
  for (const auto& cells : records) writer.WriteRecord(cells);
  return out.str();
}

// Every record of the input as its cells, with the line each starts on.
std::vector<std::pair<int64_t, TCells>> ReadAll(const std::string& text) {
  std::istringstream in(text);
  TKdbCsvReader reader(in);
  std::vector<std::pair<int64_t, TCells>> records;
  TKdbCsvRecord record;
  while (reader.ReadRecord(record)) records.emplace_back(record.Line, record.Cells);
  return records;
}

TEST(KdbCsv, WriterQuotesEveryTextAndLeavesNullEmpty) {
  // The second record puts a NULL cell next to an empty text: the NULL writes nothing and the
  // empty text writes a pair of quotes. A record whose only cell is NULL writes an empty line.
  const std::vector<TCells> records = {
      {"Název", "Počet Ks", "DS"},
      {"Čaj \"Zelený\", 20 ks", std::nullopt, ""},
      {"dva\nřádky", "1", std::nullopt},
      {std::nullopt},
  };
  const std::string text = Written(records);
  EXPECT_EQ(text,
            "\"Název\",\"Počet Ks\",\"DS\"\r\n"
            "\"Čaj \"\"Zelený\"\", 20 ks\",,\"\"\r\n"
            "\"dva\nřádky\",\"1\",\r\n"
            "\r\n");
  const auto read = ReadAll(text);
  ASSERT_EQ(read.size(), records.size());
  const std::vector<int64_t> lines = {1, 2, 3, 5};
  for (size_t i = 0; i < records.size(); ++i) {
    EXPECT_EQ(read[i].second, records[i]) << i;
    EXPECT_EQ(read[i].first, lines[i]) << i;
  }
}

TEST(KdbCsv, WriterHeaderQuotesTheNames) {
  std::ostringstream out;
  TKdbCsvWriter writer(out);
  const std::vector<std::string> names = {"EAN", "Poslední příjem"};
  writer.WriteHeader(names);
  EXPECT_EQ(out.str(), "\"EAN\",\"Poslední příjem\"\r\n");
}

TEST(KdbCsv, ReaderTakesWhatOtherProgramsWrite) {
  struct TCase {
    std::string Name;
    std::string Text;
    std::vector<std::pair<int64_t, TCells>> Records;
  };
  // Blanks around unquoted values are kept as text, and a carriage return not followed by a line
  // feed is part of the value. An empty line reads as one NULL cell, matching what the writer
  // produces for it.
  const std::vector<TCase> cases = {
      {"unquoted texts, LF", "a,b\n1,2\n", {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"no line end at the end", "a,b\r\n1,2", {{1, {"a", "b"}}, {2, {"1", "2"}}}},
      {"empty input", "", {}},
      {"byte order mark", "\xEF\xBB\xBF\"EAN\",x\r\n", {{1, {"EAN", "x"}}}},
      {"text starting like a byte order mark", "\xEF\xBD\xA1x,y\n", {{1, {"\xEF\xBD\xA1x", "y"}}}},
      {"NULL and empty text", ",\"\",\n", {{1, {std::nullopt, "", std::nullopt}}}},
      {"empty line is one NULL", "a\n\nb\n", {{1, {"a"}}, {2, {std::nullopt}}, {3, {"b"}}}},
      {"quoted CRLF and comma kept", "\"x\r\ny,z\",2\r\n3,4\r\n", {{1, {"x\r\ny,z", "2"}}, {3, {"3", "4"}}}},
      {"doubled quotes", "\"\"\"\",\"a\"\"b\"\n", {{1, {"\"", "a\"b"}}}},
      {"lone CR is text", "a\rb,c\n", {{1, {"a\rb", "c"}}}},
      {"blanks kept", " a , b \n", {{1, {" a ", " b "}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    EXPECT_EQ(ReadAll(c.Text), c.Records);
  }
}

TEST(KdbCsv, MalformedRecordsNameTheirLine) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"a\nb\"c\n", "line 2: a quote inside a field that does not start with one"},
      {"a\n\"b\"c\n", "line 2: after a closing quote comes 'c', not a comma or the end of the line"},
      {"a\n\"b\"\rc\n", "line 2: after a closing quote comes a carriage return without a line feed"},
      {"a\nb,\"open\nstill open\n",
       "line 2: a quoted field that starts here is not closed before the end of the input"},
      {"\"x\ny\",\"z\"q", "line 2: after a closing quote comes 'q'"},
  };
  for (const auto& [text, message] : cases) {
    SCOPED_TRACE(text);
    try {
      ReadAll(text);
      ADD_FAILURE() << "nothing raised";
    } catch (const EKdbCsvError& error) {
      EXPECT_NE(std::string(error.what()).find(message), std::string::npos) << error.what();
    }
  }
}

}  // namespace
