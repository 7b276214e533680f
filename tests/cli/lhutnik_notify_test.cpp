// lhutnik report --notify: the host program and its module in a folder of their own, with the
// data folder beside them, run on a session bus of its own (dbus-run-session) where a small
// notification server records what it gets and answers as a person would.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "RunProcess.h"
#include "TestFolder.h"
#include "receipt/ReceiptDatabases.h"

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::string FileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// EAN, Název, DS, DMT, EXDS, EXDMT ("" for NULL).
TReceiptRowTexts Delivery(const std::string& ean, const std::string& name, const std::string& ds,
                          const std::string& dmt, const std::string& exds, const std::string& exdmt) {
  return {ean, name, ds, dmt, "1.6.2013", exds, exdmt, "Pekárna Říčany", "F-1", "Pečivo", "12"};
}

class LhutnikNotifyTest : public ::testing::Test {
 protected:
  LhutnikNotifyTest() {
    std::filesystem::copy_file(LHUTNIK_HOST_PATH, FProgram);
    std::filesystem::copy_file(LHUTNIK_MODULE_PATH, FFolder.File("liblhutnik.so"));
    std::filesystem::create_directory(FFolder.File("database"));
    const TProcessResult setup = RunProcess(FProgram, {"--setup-data"}, Environment());
    EXPECT_EQ(setup.ExitCode, 0) << setup.Err;
    InsertReceiptRows(FFolder.File("database/zboží.dbpr"), KReceiptTableName,
                      {Delivery("8594001234561", "Šunka výběrová", "9.6.2013", "20.6.2013", "5.6.2013", ""),
                       Delivery("8590000000053", "<b>Chléb</b> & co", "", "1.6.2013", "", ""),
                       Delivery("8590000000008", "Rohlík tukový", "10.6.2013", "", "6.6.2013", ""),
                       Delivery("8590000000015", "Mléko polotučné", "14.6.2013", "", "10.6.2013", ""),
                       Delivery("8590000000022", "Jogurt bílý", "17.6.2013", "", "", "")});
  }

  std::vector<std::string> Environment() const {
    return {"ASAN_OPTIONS=detect_leaks=0", "HOME=" + FFolder.Path(), "LHUTNIK_DATA=", "QT_QPA_PLATFORM=offscreen",
            "LHUTNIK_SCREENSHOT=" + FShot};
  }

  // The report with ReportArgs, on a session bus whose notification server answers in Mode.
  TProcessResult NotifyOnBus(const std::string& mode, std::vector<std::string> reportArgs) {
    std::vector<std::string> args = {"120", "dbus-run-session", "--", NOTIFICATION_SERVER_PATH, FRecord, mode,
                                     FProgram, "report", "--notify"};
    args.insert(args.end(), reportArgs.begin(), reportArgs.end());
    return RunProcess("/usr/bin/timeout", args, Environment());
  }

  TTestFolder FFolder;
  std::string FProgram = FFolder.File("lhutnik");
  std::string FRecord = FFolder.File("notifications.txt");
  std::string FShot = FFolder.File("window.png");
};

TEST_F(LhutnikNotifyTest, ADueReportIsNotifiedAndItsActionOpensTheWindow) {
  const TProcessResult r = NotifyOnBus("click", {"--date", "10.6.2013"});
  EXPECT_EQ(r.ExitCode, 3) << r.Err;
  EXPECT_TRUE(Contains(r.Out, "Lhůty ke dni 10.6.2013\n")) << "the report is written as ever\n" << r.Out;
  EXPECT_EQ(FileText(FRecord),
            "app:Lhůtník\n"
            "icon:cz.lhutnik.Lhutnik\n"
            "summary:Lhůtník: 2 prošlé, 2 s upozorněním\n"
            "body:&lt;b&gt;Chléb&lt;/b&gt; &amp; co: DMT 1.6.2013\\nŠunka výběrová: DS 9.6.2013\\n"
            "Rohlík tukový: DS 10.6.2013\\nMléko polotučné: DS 14.6.2013\n"
            "actions:default,Otevřít Lhůtník\n"
            "urgency:2\n"
            "desktop-entry:cz.lhutnik.Lhutnik\n"
            "---\n");
  // The window started by the action saves its picture and closes before its output ends.
  EXPECT_TRUE(std::filesystem::exists(FShot)) << r.Err;
}

TEST_F(LhutnikNotifyTest, ADismissedOrActionlessNotificationOpensNothing) {
  const TProcessResult dismissed = NotifyOnBus("dismiss", {"--date", "8.6.2013", "--within", "2"});
  EXPECT_EQ(dismissed.ExitCode, 3) << dismissed.Err;
  EXPECT_TRUE(Contains(FileText(FRecord), "summary:Lhůtník: 1 prošlá, 2 s upozorněním, 1 do 2 dní\n"))
      << FileText(FRecord);
  EXPECT_TRUE(Contains(FileText(FRecord), "urgency:2\n")) << FileText(FRecord);
  std::filesystem::remove(FRecord);

  // A server without actions gets none, and the report does not wait for an answer; nor does it
  // read markup, so the body is the text as it is.
  const TProcessResult plain = NotifyOnBus("plain", {"--date", "5.6.2013"});
  EXPECT_EQ(plain.ExitCode, 3) << plain.Err;
  const std::string record = FileText(FRecord);
  EXPECT_TRUE(Contains(record,
                       "summary:Lhůtník: 1 prošlá, 1 s upozorněním\n"
                       "body:<b>Chléb</b> & co: DMT 1.6.2013\\nŠunka výběrová: DS 9.6.2013\n"
                       "actions:\n"))
      << record;
  EXPECT_FALSE(std::filesystem::exists(FShot));
}

TEST_F(LhutnikNotifyTest, NothingDueIsNotNotified) {
  const TProcessResult r = NotifyOnBus("click", {"--date", "1.6.2013"});
  EXPECT_EQ(r.ExitCode, 0) << r.Err;
  EXPECT_EQ(r.Out, "Ke dni 1.6.2013 není žádné zboží prošlé ani s upozorněním.\n");
  EXPECT_FALSE(std::filesystem::exists(FRecord)) << FileText(FRecord);
}

TEST_F(LhutnikNotifyTest, ANotificationThatCannotBeShownFailsTheReport) {
  std::vector<std::string> environment = Environment();
  environment.push_back("DBUS_SESSION_BUS_ADDRESS=unix:path=" + FFolder.File("no-bus"));
  const TProcessResult noBus = RunProcess(FProgram, {"report", "--notify", "--date", "10.6.2013"}, environment);
  EXPECT_EQ(noBus.ExitCode, 1);
  EXPECT_TRUE(Contains(noBus.Out, "Prošlé (2)\n")) << "the report is written all the same\n" << noBus.Out;
  EXPECT_TRUE(Contains(noBus.Err, "lhutnik report: cannot reach the session bus for the notification: ")) << noBus.Err;

  const TProcessResult noServer = RunProcess(
      "/usr/bin/timeout", {"120", "dbus-run-session", "--", FProgram, "report", "--notify", "--date", "10.6.2013"},
      Environment());
  EXPECT_EQ(noServer.ExitCode, 1);
  EXPECT_TRUE(Contains(noServer.Err, "lhutnik report: no notification could be shown: ")) << noServer.Err;
}

}  // namespace
