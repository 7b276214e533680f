// kdb on tables and rows, run as a person runs it: create a table, insert, count, dump, locate,
// import and delete, with the exit statuses and messages of bad command lines and engine errors.

#include <gtest/gtest.h>

#include <fstream>

#include "KdbCliRuns.h"
#include "TestFolder.h"
#include "csv/KdbBase64.h"

namespace {

class KdbRowsCli : public ::testing::Test {
 protected:
  // Builds the file through the CLI itself, so a failure here points at create, create-table or
  // insert rather than at the test body. ASSERT inside SetUp ends the test as soon as a step
  // fails, before any test relies on the rows.
  void SetUp() override {
    ASSERT_EQ(Kdb({"create", FPath}).ExitCode, 0);
    // The three indexes are used later: unique ByEAN refuses the duplicate insert, ByNázev is
    // case-insensitive, and ByDS orders the planned dump and serves the date range.
    const TProcessResult table =
        Kdb({"create-table", FPath, "příjem", "--field", "EAN:STRING(13):required", "--field", "Název:STRING(40)",
             "--field", "DS:DATE", "--field", "Ks:INTEGER", "--field", "Cena:FLOAT", "--field", "Pozn:MEMO",
             "--index", "ByEAN:EAN:unique", "--index", "ByNázev:Název:ci", "--index", "ByDS:DS"});
    ASSERT_EQ(table.ExitCode, 0) << table.Err;
    // The rows hold the awkward CSV cases: embedded quotes, a comma, a newline inside a MEMO, and
    // a date with one-digit day and month. The third row omits DS, Cena and Pozn, so those stay
    // NULL.
    for (const std::vector<std::string>& row : std::vector<std::vector<std::string>>{
             {"EAN=8594001234567", "Název=Mléko \"polotučné\"", "DS=10.06.2031", "Ks=12", "Cena=19.9"},
             {"EAN=8594001234568", "Název=máslo, 250 g", "DS=1.2.2013", "Ks=3", "Pozn=řádek 1\nřádek 2"},
             {"EAN=8594001234569", "Název=Žampiony", "Ks=0"}}) {
      std::vector<std::string> args{"insert", FPath, "příjem"};
      args.insert(args.end(), row.begin(), row.end());
      // Each row is inserted by its own process, so each run must report exactly one row.
      const TProcessResult insert = Kdb(args);
      ASSERT_EQ(insert.ExitCode, 0) << insert.Err;
      EXPECT_EQ(insert.Out, "1 row inserted\n");
    }
  }

  TTestFolder FFolder;
  // This initializer calls FFolder, so FFolder must stay declared above FPath to be constructed
  // first.
  std::string FPath = FFolder.File("zboží.dbpr");
};

// Dump's header quotes every field name, lists the fields in create-table order and ends with
// CRLF.
const std::string KHeader = "\"EAN\",\"Název\",\"DS\",\"Ks\",\"Cena\",\"Pozn\"\r\n";

TEST_F(KdbRowsCli, TablesSchemaCountDumpAndLocateShowTheRows) {
  EXPECT_EQ(Kdb({"tables", FPath}).Out, "příjem\n");
  const TProcessResult schema = Kdb({"schema", FPath, "příjem"});
  EXPECT_EQ(schema.ExitCode, 0) << schema.Err;
  // Only fragments are checked, so the layout of the schema text can change without breaking the
  // test.
  for (const std::string part : {"EAN", "STRING(13)", "required", "ByNázev", "ci", "unique", "MEMO"})
    EXPECT_TRUE(Contains(schema.Out, part)) << part << " in\n" << schema.Out;

  struct TCount {
    std::vector<std::string> Options;
    std::string Out;
  };
  // Expected counts from SetUp's rows. Ks is 12, 3 and 0, so two rows are above 1. Only 10.06.2031
  // is on or after 1.1.2020. The uppercase name matches máslo only with --ci. 'Ž*' matches nothing
  // as a literal, but with --partial it matches Žampiony.
  for (const TCount& c : std::vector<TCount>{{{}, "3\n"},
                                             {{"--filter", "Ks > 1"}, "2\n"},
                                             {{"--filter", "DS >= '1.1.2020'"}, "1\n"},
                                             {{"--filter", "Název = 'MÁSLO, 250 G'", "--ci"}, "1\n"},
                                             {{"--filter", "Název = 'Ž*'"}, "0\n"},
                                             {{"--filter", "Název = 'Ž*'", "--partial"}, "1\n"}}) {
    std::vector<std::string> args{"count", FPath, "příjem"};
    args.insert(args.end(), c.Options.begin(), c.Options.end());
    const TProcessResult count = Kdb(args);
    EXPECT_EQ(count.Out, c.Out) << count.Err;
  }

  // ByDS orders 2013 before 2031, and Ks > 0 drops Žampiony. The expected text shows NULL as an
  // empty unquoted field, dates in ISO form, quotes doubled and the MEMO newline kept inside
  // quotes. --plan writes to stderr, so stdout stays pure CSV.
  const TProcessResult dump = Kdb({"dump", FPath, "příjem", "--index", "ByDS", "--filter", "Ks > 0", "--plan"});
  ASSERT_EQ(dump.ExitCode, 0) << dump.Err;
  EXPECT_EQ(dump.Out, KHeader +
                          "\"8594001234568\",\"máslo, 250 g\",\"2013-02-01\",\"3\",,\"řádek 1\nřádek 2\"\r\n"
                          "\"8594001234567\",\"Mléko \"\"polotučné\"\"\",\"2031-06-10\",\"12\",\"19.9\",\r\n");
  EXPECT_TRUE(Contains(dump.Err, "plan: ")) << dump.Err;
  // No --index is given here, so the two-sided range on DS alone must lead the plan to choose
  // ByDS.
  const TProcessResult ranged = Kdb({"dump", FPath, "příjem", "--filter", "DS >= '1.1.2013' AND DS <= '31.12.2013'", "--plan"});
  EXPECT_TRUE(Contains(ranged.Err, "plan: index ByDS:")) << ranged.Err;

  const TProcessResult located = Kdb({"locate", FPath, "příjem", "Název=žamp", "--ci", "--partial"});
  EXPECT_EQ(located.ExitCode, 0) << located.Err;
  EXPECT_EQ(located.Out, KHeader + "\"8594001234569\",\"Žampiony\",,\"0\",,\r\n");
  // With no match, locate exits 1 and prints nothing, not even the header.
  const TProcessResult missing = Kdb({"locate", FPath, "příjem", "EAN=1"});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(missing.Out, "");
}

TEST_F(KdbRowsCli, DumpThenImportIntoAnEmptyCopyReproducesEveryRow) {
  const TProcessResult dump = Kdb({"dump", FPath, "příjem"});
  ASSERT_EQ(dump.ExitCode, 0) << dump.Err;
  const std::string csv = FFolder.WriteFile("rows.csv", dump.Out);
  const std::string copy = FFolder.File("copy.dbpr");
  ASSERT_EQ(Kdb({"create", copy}).ExitCode, 0);
  // The copy has the same fields but no indexes; import pairs columns by the header names that
  // dump wrote.
  ASSERT_EQ(Kdb({"create-table", copy, "příjem", "--field", "EAN:STRING(13):required", "--field", "Název:STRING(40)",
                 "--field", "DS:DATE", "--field", "Ks:INTEGER", "--field", "Cena:FLOAT", "--field", "Pozn:MEMO"})
                .ExitCode,
            0);
  const TProcessResult import = Kdb({"import", copy, "příjem", csv});
  ASSERT_EQ(import.ExitCode, 0) << import.Err;
  EXPECT_EQ(import.Out, "3 rows inserted\n");
  // A byte-identical second dump shows the round trip keeps NULLs, quotes and the MEMO newline.
  EXPECT_EQ(Kdb({"dump", copy, "příjem"}).Out, dump.Out);

  const std::string bad = FFolder.WriteFile("bad.csv", "\"Ks\",\"EAN\"\r\n\"1\",\"1\"\r\n\"x\",\"2\"\r\n");
  const TProcessResult refused = Kdb({"import", copy, "příjem", bad});
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_TRUE(Contains(refused.Err, "line 3, field 'Ks'")) << refused.Err;
  EXPECT_EQ(Kdb({"count", copy, "příjem"}).Out, "3\n") << "a bad row imports nothing";
}

TEST_F(KdbRowsCli, DeleteRemovesTheFilteredRowsAndErrorsGiveTheirStatus) {
  // Ks < 5 matches the rows with Ks 3 and 0, which leaves only the row with Ks 12.
  const TProcessResult deleted = Kdb({"delete", FPath, "příjem", "--filter", "Ks < 5"});
  EXPECT_EQ(deleted.ExitCode, 0) << deleted.Err;
  EXPECT_EQ(deleted.Out, "2 rows deleted\n");
  EXPECT_EQ(Kdb({"count", FPath, "příjem"}).Out, "1\n");

  struct TRun {
    std::vector<std::string> Args;
    int ExitCode;
    std::string ErrPart;
  };
  // Each case gives the arguments, the expected exit status (1 for an engine error, 2 for a bad
  // command line) and a fragment of stderr. The duplicate EAN belongs to the row that survived the
  // delete. 31.02 is not a date, and 41 x's exceed STRING(40) by one byte.
  for (const TRun& run : std::vector<TRun>{
           {{"insert", FPath, "příjem", "EAN=8594001234567"}, 1, "Duplicate found"},
           {{"insert", FPath, "příjem", "Název=bez kódu"}, 1, "cannot be null"},
           {{"insert", FPath, "příjem", "EAN=1", "DS=31.02.2013"}, 1, "kdb insert: "},
           {{"insert", FPath, "příjem", "EAN=1", "Název=" + std::string(41, 'x')},
            1,
            "field 'Název': the text of 41 bytes is longer than the field's 40"},
           {{"insert", FPath, "nic", "EAN=1"}, 1, "nic"},
           {{"count", FPath, "příjem", "--filter", "Ks >"}, 1, "End of filter expected, but '>' found at line 1, column 4"},
           {{"count", FPath, "příjem", "--filter", "Nic = 1"}, 1, "kdb count: "},
           {{"insert", FPath, "příjem"}, 2, "Usage: kdb insert"},
           {{"delete", FPath, "příjem"}, 2, "--filter EXPR is required"},
           {{"dump", FPath}, 2, "TABLE is missing"},
           {{"create-table", FPath, "T", "--field", "A:NOSUCH"}, 2, "Usage: kdb create-table"},
           {{"create-table", FPath, "příjem", "--field", "A:INTEGER"}, 1, "already exists"},
           {{"count", FFolder.File("none.dbpr"), "T"}, 1, "does not exist"},
       }) {
    // The command plus the last argument tells the cases apart in a failure message.
    SCOPED_TRACE(run.Args[0] + " " + run.Args.back());
    const TProcessResult r = Kdb(run.Args);
    EXPECT_EQ(r.ExitCode, run.ExitCode) << r.Out << r.Err;
    EXPECT_TRUE(Contains(r.Err, run.ErrPart)) << r.Err;
  }
  // The count stays at the one row left by the delete, so none of the refused inserts stored a
  // row.
  EXPECT_EQ(Kdb({"count", FPath, "příjem"}).Out, "1\n") << "no refused insert stored a row";
}

// Bytes of every value 0 to 255, zeros among them, over several pages.
std::string BinaryBytes(size_t size) {
  // The bytes come from a fixed seed, so every run gets the same data. Unsigned overflow wraps,
  // and each byte takes the top eight bits of the 32-bit state.
  std::string bytes(size, '\0');
  uint32_t state = 12345;
  for (char& byte : bytes) {
    state = state * 1103515245 + 12345;
    byte = static_cast<char>(state >> 24);
  }
  return bytes;
}

// The CSV is written as dump writes it, so that the dump must give it back byte for byte.
TEST_F(KdbRowsCli, BlobAndMemoValuesGoThroughInsertImportDumpAndLocateByteForByte) {
  const std::vector<std::string> fields{"--field", "Název:STRING(20)", "--field", "Pozn:MEMO", "--field", "Data:BLOB"};
  std::vector<std::string> create{"create-table", FPath, "Soubory"};
  create.insert(create.end(), fields.begin(), fields.end());
  ASSERT_EQ(Kdb(create).ExitCode, 0);
  // The NUL in the middle of a long MEMO checks that text is not cut at the first zero byte.
  const std::string longNote = std::string(9000, 'p') + std::string(1, '\0') + "konec";
  // Records are written exactly as dump formats them, with BLOB values in base64, so the dump can
  // be compared with the whole CSV.
  const std::vector<std::string> records{
      "\"hello\",\"a\",\"" + KdbBase64Encode("hello") + "\"\r\n",
      "\"nuly\",\"řádek" + std::string(1, '\0') + "dva\",\"" + KdbBase64Encode(std::string("\0x\0", 3)) + "\"\r\n",
      "\"velký\",\"" + longNote + "\",\"" + KdbBase64Encode(BinaryBytes(300000)) + "\"\r\n"};
  const std::string header = "\"Název\",\"Pozn\",\"Data\"\r\n";
  std::string csv = header;
  for (const std::string& record : records) csv += record;
  const TProcessResult import = Kdb({"import", FPath, "Soubory", FFolder.WriteFile("soubory.csv", csv)});
  ASSERT_EQ(import.ExitCode, 0) << import.Err;

  const TProcessResult dump = Kdb({"dump", FPath, "Soubory"});
  ASSERT_EQ(dump.ExitCode, 0) << dump.Err;
  // EXPECT_TRUE on == keeps a failure from printing both multi-hundred-kilobyte strings.
  EXPECT_TRUE(dump.Out == csv) << "the dump differs from the imported CSV";
  for (size_t i = 0; i < records.size(); ++i) {
    // The name lies between the first two quotes, e.g. hello in record 0, and locate finds the
    // record by it.
    const std::string name = records[i].substr(1, records[i].find('"', 1) - 1);
    const TProcessResult located = Kdb({"locate", FPath, "Soubory", "Název=" + name});
    EXPECT_TRUE(located.Out == header + records[i]) << name << ": " << located.Err;
  }

  const std::string copy = FFolder.File("copy.dbpr");
  ASSERT_EQ(Kdb({"create", copy}).ExitCode, 0);
  // The create-table arguments are reused, with index 1, the file path, pointed at the copy.
  create[1] = copy;
  ASSERT_EQ(Kdb(create).ExitCode, 0);
  ASSERT_EQ(Kdb({"import", copy, "Soubory", FFolder.WriteFile("dump.csv", dump.Out)}).ExitCode, 0);
  EXPECT_TRUE(Kdb({"dump", copy, "Soubory"}).Out == csv) << "the copy holds other values";

  // WIDEMEMO and MEMO values must both come back in the dump as the same UTF-8 text.
  ASSERT_EQ(Kdb({"create-table", FPath, "Poznámky", "--field", "Široký:WIDEMEMO", "--field", "Úzký:MEMO"}).ExitCode, 0);
  const TProcessResult insert = Kdb({"insert", FPath, "Poznámky", "Široký=žluťoučký kůň", "Úzký=žluť"});
  ASSERT_EQ(insert.ExitCode, 0) << insert.Err;
  EXPECT_EQ(Kdb({"dump", FPath, "Poznámky"}).Out, "\"Široký\",\"Úzký\"\r\n\"žluťoučký kůň\",\"žluť\"\r\n");
}

}  // namespace
