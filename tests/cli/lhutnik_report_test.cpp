// lhutnik report: the host program and its module copied into a folder of their own, the data
// folder database/ beside them set up by the program itself, deliveries put in through the engine, and the report
// run as a timer or a person runs it.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>

#include "RunProcess.h"
#include "TestFolder.h"
#include "engine/base/KDBException.h"
#include "engine/disk/KDBDatabasePassword.h"
#include "platform/locale/DateTime.h"
#include "platform/locale/DateTimeText.h"
#include "receipt/ReceiptDatabases.h"
#include "engine/api/KDBEngine.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// A delivery with the dates as texts ("" for NULL): EAN, Název, DS, DMT, EXDS, EXDMT.
TReceiptRowTexts Delivery(const std::string& ean, const std::string& name, const std::string& ds,
                          const std::string& dmt, const std::string& exds, const std::string& exdmt) {
  // Builds the eleven texts of one row in the table's order, with a fixed fifth date, a fixed
  // supplier, subcategory and count "12", and the invoice "F-" plus the last two digits of the
  // EAN, so "8590000000015" gets "F-15"; ean needs at least two characters or substr throws.
  return {ean, name, ds, dmt, "1.6.2013", exds, exdmt, "Pekárna Říčany", "F-" + ean.substr(ean.size() - 2), "Pečivo", "12"};
}

// Today's date moved by the given number of days, in the D.M.YYYY form the report prints, so
// DayText(0) matches the report's heading.
std::string DayText(int32_t daysFromToday) { return DateToStr(Date() + daysFromToday); }

class LhutnikReportTest : public ::testing::Test {
 protected:
  // Copies the host and liblhutnik.so into one fresh folder, so each test runs its own copy
  // against its own data.
  LhutnikReportTest() {
    std::filesystem::copy_file(LHUTNIK_HOST_PATH, FProgram);
    std::filesystem::copy_file(LHUTNIK_MODULE_PATH, FFolder.File("liblhutnik.so"));
    // With database/ present and LHUTNIK_DATA empty, the program takes this folder as its data
    // folder; FDatabase points into it.
    std::filesystem::create_directory(FFolder.File("database"));  // so the program works beside it
  }

  TProcessResult Lhutnik(const std::vector<std::string>& args, const std::string& password = "") {
    // With no password, a dummy variable takes the place of KDB_PASSWORD, so KDB_PASSWORD is never
    // set and an empty password cannot be given this way.
    return RunProcess(FProgram, args,
                      {"ASAN_OPTIONS=detect_leaks=0", "HOME=" + FFolder.Path(), "LHUTNIK_DATA=",
                       password.empty() ? "KDB_PASSWORD_UNSET=" : "KDB_PASSWORD=" + password});
  }
  // Takes args by value so that putting "report" in front leaves the caller's vector as it was.
  TProcessResult Report(std::vector<std::string> args) {
    args.insert(args.begin(), "report");
    return Lhutnik(args);
  }
  void SetUpData(const std::vector<TReceiptRowTexts>& deliveries) {
    // The program makes the empty databases itself; then the rows go into FDatabase straight
    // through the engine, not through the window.
    const TProcessResult setup = Lhutnik({"--setup-data"});
    ASSERT_EQ(setup.ExitCode, 0) << setup.Err;
    InsertReceiptRows(FDatabase, KReceiptTableName, deliveries);
  }

  TTestFolder FFolder;
  std::string FProgram = FFolder.File("lhutnik");
  std::string FDatabase = FFolder.File("database/zboží.dbpr");
};

// Around 10.6.2013, with the warning 4 days before the use-by date and 7 days ahead.
const std::vector<TReceiptRowTexts> KDeliveriesAroundADay = {
    Delivery("8594001234561", "Šunka výběrová", "9.6.2013", "20.6.2013", "5.6.2013", "20.5.2013"),  // yesterday
    Delivery("8590000000008", "Rohlík tukový", "10.6.2013", "", "6.6.2013", ""),                      // today
    Delivery("8590000000015", "Mléko polotučné", "14.6.2013", "", "10.6.2013", ""),  // the lead days before
    Delivery("8590000000022", "Jogurt bílý", "17.6.2013", "", "", ""),                // DAYS ahead
    Delivery("8590000000039", "Tvaroh", "18.6.2013", "", "", ""),                     // DAYS + 1 ahead
    Delivery("8590000000046", "Sýr Eidam", "", "", "", ""),
    {"8590000000053", "Chléb kmínový", "", "1.6.2013", "", "", "", "", "", "", ""},
};

TEST_F(LhutnikReportTest, APinnedDayListsTheGroupsInOrderAsATableAndAsCsv) {
  SetUpData(KDeliveriesAroundADay);
  // A zero-padded day is accepted as input, while the heading prints "10.6.2013".
  const TProcessResult table = Report({"--date", "10.06.2013", "--within", "7"});
  EXPECT_EQ(table.ExitCode, 3) << table.Err;
  // Exit 3 comes with an empty stderr, so it reports findings and is no error.
  EXPECT_EQ(table.Err, "");
  // Each column is padded to its widest cell plus two spaces, "Zbývá dní" is right-aligned, and
  // trailing empty cells are cut off, as on the Chléb line. Within a group, rows go by days left,
  // lowest first.
  EXPECT_EQ(table.Out,
            "Lhůty ke dni 10.6.2013\n"
            "\n"
            "Prošlé (2)\n"
            "EAN            Název            DS         DMT        Zbývá dní  Dodavatel       Číslo faktury  Podkategorie  Počet Ks\n"
            "8590000000053  Chléb kmínový               1.6.2013          -9\n"
            "8594001234561  Šunka výběrová   9.6.2013   20.6.2013         -1  Pekárna Říčany  F-61           Pečivo        12\n"
            "\n"
            "Upozornění (2)\n"
            "EAN            Název            DS         DMT        Zbývá dní  Dodavatel       Číslo faktury  Podkategorie  Počet Ks\n"
            "8590000000008  Rohlík tukový    10.6.2013                     0  Pekárna Říčany  F-08           Pečivo        12\n"
            "8590000000015  Mléko polotučné  14.6.2013                     4  Pekárna Říčany  F-15           Pečivo        12\n"
            "\n"
            "Do 7 dní (1)\n"
            "EAN            Název            DS         DMT        Zbývá dní  Dodavatel       Číslo faktury  Podkategorie  Počet Ks\n"
            "8590000000022  Jogurt bílý      17.6.2013                     7  Pekárna Říčany  F-22           Pečivo        12\n");

  // Same day written without a zero and options in another order: the same five rows, now with the
  // group name first, ISO dates, quoted values, NULL as an empty unquoted cell and CRLF line ends.
  const TProcessResult csv = Report({"--csv", "--within", "7", "--date", "10.6.2013"});
  EXPECT_EQ(csv.ExitCode, 3) << csv.Err;
  EXPECT_EQ(csv.Out,
            "\"Skupina\",\"EAN\",\"Název\",\"DS\",\"DMT\",\"Zbývá dní\",\"Dodavatel\",\"Číslo_faktury\","
            "\"Podkategorie\",\"Počet Ks\"\r\n"
            "\"Prošlé\",\"8590000000053\",\"Chléb kmínový\",,\"2013-06-01\",\"-9\",,,,\r\n"
            "\"Prošlé\",\"8594001234561\",\"Šunka výběrová\",\"2013-06-09\",\"2013-06-20\",\"-1\",\"Pekárna Říčany\","
            "\"F-61\",\"Pečivo\",\"12\"\r\n"
            "\"Upozornění\",\"8590000000008\",\"Rohlík tukový\",\"2013-06-10\",,\"0\",\"Pekárna Říčany\",\"F-08\","
            "\"Pečivo\",\"12\"\r\n"
            "\"Upozornění\",\"8590000000015\",\"Mléko polotučné\",\"2013-06-14\",,\"4\",\"Pekárna Říčany\",\"F-15\","
            "\"Pečivo\",\"12\"\r\n"
            "\"Do 7 dní\",\"8590000000022\",\"Jogurt bílý\",\"2013-06-17\",,\"7\",\"Pekárna Říčany\",\"F-22\","
            "\"Pečivo\",\"12\"\r\n");

  // Without --within the days are 0, so only the expired and warned groups appear and Jogurt's 7
  // days are left out.
  const TProcessResult noDays = Report({"--date", "10.6.2013", "--csv"});
  EXPECT_EQ(noDays.ExitCode, 3);
  EXPECT_TRUE(Contains(noDays.Out, "\"Upozornění\",\"8590000000015\"")) << noDays.Out;
  EXPECT_FALSE(Contains(noDays.Out, "Do ")) << "no delivery is within 0 days\n" << noDays.Out;
}

// An enciphered receipt database opens with the password as kdb takes it: a password file, else
// KDB_PASSWORD; without either (and no terminal) the error says how to give it. The set-up
// opens the files that are there the same way.
TEST_F(LhutnikReportTest, AnEncipheredDatabaseOpensWithThePasswordOfAFileOrOfTheEnvironment) {
  SetUpData(KDeliveriesAroundADay);
  // Enciphers the prepared database with the password "Sklad 7".
  KDBChangeDatabasePassword(FDatabase, {}, {"Sklad 7", 0});
  // The file ends in a newline and still serves, so the newline is not part of the password.
  const std::string passwordFile = FFolder.WriteFile("heslo", "Sklad 7\n");
  // Differs only in the case of one letter, which shows the password is compared case by case.
  const std::string wrongFile = FFolder.WriteFile("špatné", "sklad 7\n");
  const std::vector<std::string> pinned = {"--date", "10.06.2013", "--within", "7"};
  auto withPassword = [&](const std::string& file) {
    std::vector<std::string> args = pinned;
    args.insert(args.end(), {"--password-file", file});
    return args;
  };
  const TProcessResult fromFile = Report(withPassword(passwordFile));
  EXPECT_EQ(fromFile.ExitCode, 3) << fromFile.Err;
  EXPECT_TRUE(Contains(fromFile.Out, "Šunka výběrová")) << fromFile.Out;
  // The password has to go through the environment here, so Report() is bypassed and "report" is
  // put in front by hand.
  std::vector<std::string> reportArgs = pinned;
  reportArgs.insert(reportArgs.begin(), "report");
  const TProcessResult fromEnvironment = Lhutnik(reportArgs, "Sklad 7");
  EXPECT_EQ(fromEnvironment.ExitCode, 3) << fromEnvironment.Err;
  // Both ways of giving the password produce byte-for-byte the same report.
  EXPECT_EQ(fromEnvironment.Out, fromFile.Out);

  const TProcessResult none = Report(pinned);
  EXPECT_EQ(none.ExitCode, 1);
  EXPECT_TRUE(Contains(none.Err, "--password-file FILE or in the environment variable KDB_PASSWORD")) << none.Err;
  const TProcessResult wrong = Report(withPassword(wrongFile));
  EXPECT_EQ(wrong.ExitCode, 1);
  EXPECT_TRUE(Contains(wrong.Err, "incorrect password")) << wrong.Err;
  // --password-file without a value is a usage error, status 2.
  EXPECT_EQ(Report({"--password-file"}).ExitCode, 2);

  const TProcessResult setup = Lhutnik({"--setup-data", "--samples", "--password-file", passwordFile});
  EXPECT_EQ(setup.ExitCode, 0) << setup.Err;
  // The set-up opens the enciphered file with the same password and, since the table is not empty,
  // puts no samples into it.
  EXPECT_TRUE(Contains(setup.Out, "Left the table \"příjem\" as it was: it holds 7 rows")) << setup.Out;
  const TProcessResult setupWithout = Lhutnik({"--setup-data"});
  EXPECT_EQ(setupWithout.ExitCode, 1);
  EXPECT_TRUE(Contains(setupWithout.Err, "KDB_PASSWORD")) << setupWithout.Err;
  // Without a password the file is reported as locked, not as one to move away.
  EXPECT_FALSE(Contains(setupWithout.Err, "Move it away")) << "the file itself can serve";
}

TEST_F(LhutnikReportTest, TodayIsTheReportDayUnlessAnotherIsGiven) {
  // Relative to today: Mléko's DS was yesterday, Jogurt's DS is in 10 days with EXDS in 6, and
  // Tvaroh's DS is today.
  SetUpData({Delivery("8590000000015", "Mléko", DayText(-1), "", "", ""),
             Delivery("8590000000022", "Jogurt", DayText(10), "", DayText(6), ""),
             Delivery("8590000000039", "Tvaroh", DayText(0), "", "", "")});
  // Without --date the report day is today, and without --within the days are 0.
  const TProcessResult today = Report({});
  EXPECT_EQ(today.ExitCode, 3) << today.Err;
  EXPECT_TRUE(Contains(today.Out, "Lhůty ke dni " + DayText(0) + "\n")) << today.Out;
  EXPECT_TRUE(Contains(today.Out, "Prošlé (1)\n")) << today.Out;
  EXPECT_FALSE(Contains(today.Out, "Jogurt")) << today.Out;
  EXPECT_FALSE(Contains(today.Out, "Tvaroh")) << "a use-by date of today has not passed\n" << today.Out;

  const TProcessResult week = Report({"--within", "6", "--csv"});
  EXPECT_EQ(week.ExitCode, 3) << week.Err;
  // Jogurt comes into the 6-day group although its DS is 10 days away; its EXDS is 6 days away.
  EXPECT_TRUE(Contains(week.Out, "\"Do 6 dní\",\"8590000000022\",\"Jogurt\"")) << week.Out;

  // Two days back, Mléko is still a day ahead and nothing is warned, so the run ends with status 0
  // and one sentence.
  const TProcessResult earlier = Report({"--date", DayText(-2)});
  EXPECT_EQ(earlier.ExitCode, 0) << earlier.Out;
  EXPECT_EQ(earlier.Out, "Ke dni " + DayText(-2) + " není žádné zboží prošlé ani s upozorněním.\n");
}

TEST_F(LhutnikReportTest, TheExitStatusTellsWhatHappened) {
  // database/ exists but no set-up has run, so there is no receipt file.
  const TProcessResult missing = Report({});
  EXPECT_EQ(missing.ExitCode, 1);
  EXPECT_EQ(missing.Err, "lhutnik report: there is no receipt database " + FDatabase +
                             " (lhutnik --setup-data makes one)\n");
  EXPECT_FALSE(std::filesystem::exists(FDatabase)) << "the report makes no file";

  // A file that is no database gives status 1 with the engine's reason after the colon, and
  // nothing on stdout.
  FFolder.WriteFile("database/zboží.dbpr", "not a database");
  const TProcessResult broken = Report({});
  EXPECT_EQ(broken.ExitCode, 1);
  EXPECT_TRUE(Contains(broken.Err, "lhutnik report: cannot read the receipt database " + FDatabase + ": "))
      << broken.Err;
  EXPECT_EQ(broken.Out, "");
  // Removed so that SetUpData can make a fresh one; the set-up leaves an unusable file alone and
  // ends with status 1.
  std::filesystem::remove(FDatabase);

  SetUpData({});
  const TProcessResult empty = Report({"--within", "30"});
  EXPECT_EQ(empty.ExitCode, 0) << empty.Err;
  // With nothing to list, the status is 0 and the sentence names the day range asked for.
  EXPECT_TRUE(Contains(empty.Out, "s upozorněním ani do 30 dní.\n")) << empty.Out;

  struct TBadCase {
    std::vector<std::string> Args;
    std::string Problem;
  };
  // Each case is a usage error: an impossible calendar date, the ISO form, a missing value, DAYS
  // outside 0..36500, an option given twice (even with another option between), a range past
  // 30.12.9999, and an unknown option.
  const TBadCase bad[] = {
      {{"--date", "31.2.2013"}, "'31.2.2013' is no date DD.MM.YYYY"},
      {{"--date", "2013-06-10"}, "'2013-06-10' is no date DD.MM.YYYY"},
      {{"--date"}, "--date needs a value"},
      {{"--within", "-1"}, "DAYS must be a whole number from 0 to 36500, not '-1'"},
      {{"--within", "36501"}, "DAYS must be a whole number from 0 to 36500, not '36501'"},
      {{"--within", "7", "--within", "8"}, "--within is given twice"},
      {{"--date", "1.1.9999", "--within", "365"}, "the report would reach beyond 30.12.9999"},
      {{"--csv", "--csv"}, "--csv is given twice"},
      {{"--notify", "--csv", "--notify"}, "--notify is given twice"},
      {{"--tsv"}, "unknown argument '--tsv'"},
  };
  for (const TBadCase& c : bad) {
    const TProcessResult usage = Report(c.Args);
    EXPECT_EQ(usage.ExitCode, 2) << c.Problem;
    // Every usage error prints the problem and then the full usage line on stderr, and nothing on
    // stdout.
    EXPECT_EQ(usage.Err, "lhutnik report: " + c.Problem +
                             "\nusage: lhutnik report [--within DAYS] [--date DD.MM.YYYY] [--csv] [--notify] [--password-file FILE]\n");
    EXPECT_EQ(usage.Out, "");
  }
}

// Texts typed or imported into the database reach a terminal, a printer and a spreadsheet: the
// table shows control characters escaped, the CSV keeps formulas from being run.
TEST_F(LhutnikReportTest, HostileTextsAreShownNotRun) {
  // Row texts with ESC sequences, BEL, newline, tab, DEL and a two-byte C1 character, and
  // supplier, invoice, subcategory and count cells starting with =, +, @, -, tab or CR, with
  // "Pečivo=" having = only at its end.
  SetUpData({{"\x1b[2J8590000000015", "Mléko\a\nPROŠLÉ\tx\x7f", "1.6.2013", "", "", "", "", "=HYPERLINK(\"http://x\")",
              "+1", "@SUM(A1)", "-2+3\x1b"},
             {"8590000000022", "\u009b31mČervená", "2.6.2013", "", "", "", "", "\tTab", "\rCR", "Pečivo=", ""}});
  const TProcessResult table = Report({"--date", "10.6.2013"});
  EXPECT_EQ(table.ExitCode, 3) << table.Err;
  EXPECT_EQ(table.Out,
            "Lhůty ke dni 10.6.2013\n"
            "\n"
            "Prošlé (2)\n"
            "EAN                   Název                     DS        DMT  Zbývá dní  Dodavatel               "
            "Číslo faktury  Podkategorie  Počet Ks\n"
            "\\x1b[2J8590000000015  Mléko\\x07\\nPROŠLÉ\\tx\\x7f  1.6.2013              -9  =HYPERLINK(\"http://x\")  "
            "+1             @SUM(A1)      -2+3\\x1b\n"
            "8590000000022         \\u009b31mČervená          2.6.2013              -8  \\tTab                   "
            "\\rCR           Pečivo=\n");

  const TProcessResult csv = Report({"--date", "10.6.2013", "--csv"});
  EXPECT_EQ(csv.ExitCode, 3) << csv.Err;
  // The CSV keeps the raw bytes inside quotes and doubles the quote characters. It puts an
  // apostrophe before cells starting with =, +, @ or -, but not before the day count "-9" or an
  // EAN that starts with ESC.
  EXPECT_TRUE(Contains(csv.Out, "\r\n\"Prošlé\",\"\x1b[2J8590000000015\",\"Mléko\a\nPROŠLÉ\tx\x7f\",\"2013-06-01\",,\"-9\","
                                "\"'=HYPERLINK(\"\"http://x\"\")\",\"'+1\",\"'@SUM(A1)\",\"'-2+3\x1b\"\r\n"))
      << csv.Out;
  // Leading tab and CR get the apostrophe too, while "Pečivo=" is left as it is.
  EXPECT_TRUE(Contains(csv.Out, ",\"'\tTab\",\"'\rCR\",\"Pečivo=\",\r\n")) << csv.Out;
}

// A window of another process has the file open and is in the middle of a stock-in: the report
// neither waits for it nor sees the uncommitted delivery, and the window commits after it.
TEST_F(LhutnikReportTest, AWindowAtWorkOnTheFileNeitherBlocksTheReportNorIsBlocked) {
  SetUpData({Delivery("8590000000015", "Mléko", "1.6.2013", "", "", "")});
  // A multi-user connection in this process stands in for the other window.
  TKDBConnection window(FDatabase, {.MultiUser = true});
  auto cursor = window.OpenTable(KReceiptTableName);
  // The row with EAN and DS is posted inside a transaction that stays open during the report.
  window.Session().StartTransaction();
  cursor->InternalInitRecord(cursor->RecordBuffer, true);
  TKDBVariant value;
  value.SetAsAnsiString("8590000000022");
  cursor->SetFieldValue(value, cursor->VisibleFieldNo("EAN"));
  value.SetAsAnsiString("2.6.2013");
  cursor->SetFieldValue(value, cursor->VisibleFieldNo("DS"));
  cursor->InternalPost(true);
  ASSERT_EQ(cursor->FErrorCode, 0) << cursor->FErrorMessage;

  const auto start = std::chrono::steady_clock::now();
  const TProcessResult during = Report({"--date", "10.6.2013", "--csv"});
  // 20 seconds is a bound on waiting for a lock, not a measure of speed.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "the report waited for the window";
  EXPECT_EQ(during.ExitCode, 3) << during.Err;
  EXPECT_TRUE(Contains(during.Out, "8590000000015")) << during.Out;
  EXPECT_FALSE(Contains(during.Out, "8590000000022")) << "not committed yet\n" << during.Out;

  // The commit after the report shows the report left nothing behind that blocks the window.
  window.Session().Commit(true);
  const TProcessResult after = Report({"--date", "10.6.2013", "--csv"});
  EXPECT_TRUE(Contains(after.Out, "8590000000022")) << after.Out;
}

}  // namespace
