/*
 * Tests how a database component treats a catalog file enciphered with ChangePassword. Each mix of
 * silent mode, OnPassword handler and scripted dialog answers either opens the file or fails, with
 * a counted number of questions. Changing the password reports progress and is refused on an open
 * component, and a cancelled change keeps the old password. FileHolds searches the raw file bytes,
 * so a name readable before enciphering and gone after it shows the file itself changed.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "KDBRaised.h"
#include "components/KDBComponentsTestSupport.h"
#include "components/KDBMain.h"

namespace {

class TDatabasePasswordTest : public TComponentsTest {
 protected:
  void SetUp() override {
    TComponentsTest::SetUp();
    InsertRows(CatalogFile(), "EAN", {{"8594001234567", "Mléko", "Mléčné"}});
  }

  void SetUpCatalog(TKDBDatabase& database, const std::string& password,
                    const std::string& databaseName = "EAN.dbpr") {
    SetUpDatabase(database, "dbean", databaseName, CatalogFile());
    database.SetPassword(password);
  }

  // The name of the catalog's first product, read through a table on the open database.
  static std::string FirstName() {
    TKDBTable table;
    table.SetDatabaseName("EAN.dbpr");
    table.SetTableName("EAN");
    table.Open();
    return table.FieldByName("Název").AsString();
  }

  // The component is never opened, as ChangePassword requires; the file starts plain, so the empty
  // password fits.
  void Encipher(const std::string& password) {
    TKDBDatabase database;
    SetUpCatalog(database, "");
    database.ChangePassword(password);
  }

  bool FileHolds(const std::string& text) const {
    std::ifstream stream(CatalogFile(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>()};
    return bytes.find(text) != std::string::npos;
  }
};

TEST_F(TDatabasePasswordTest, AFileThatRefusesThePasswordAsksForAnotherAsTold) {
  ASSERT_TRUE(FileHolds("Mléko"));
  Encipher("Sklad 7");
  EXPECT_FALSE(FileHolds("Mléko"));
  struct TCase {
    const char* Name;
    bool Silent;
    bool Handler;
    std::vector<std::string> DialogAnswers;
    size_t Questions;
    bool Opens;
  };
  // The dialog case needs two questions because its first answer differs only in letter case and
  // is refused; the handler case answers retry only on its first call.
  const TCase cases[] = {
      {"silent: nothing asked", true, false, {"Sklad 7"}, 0, false},
      {"handler gives the password", false, true, {}, 0, true},
      {"dialog: wrong, then right", false, false, {"sklad 7", "Sklad 7"}, 2, true},
      {"dialog cancelled", false, false, {}, 1, false},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TScriptedPrompts prompts;
    prompts.Passwords = c.DialogAnswers;
    TPromptsScope scope(prompts);
    TKDBDatabase database;
    SetUpCatalog(database, "");
    database.SetSilentMode(c.Silent);
    int handlerCalls = 0;
    if (c.Handler)
      database.OnPassword = [&](TKDBDatabase& asking, bool& retry) {
        asking.SetPassword(++handlerCalls == 1 ? "Sklad 7" : "");
        retry = handlerCalls == 1;
      };
    if (c.Opens) {
      database.Open();
      EXPECT_EQ(FirstName(), "Mléko");
      EXPECT_EQ(database.Password(), "Sklad 7");
      EXPECT_NE(database.CryptoAlgorithm(), 0);
    } else {
      // Each refusal ends with the refused attempt's error passed through and the component still
      // closed.
      EXPECT_EQ(KDBRaisedBy([&] { database.Open(); }).Code, 30445);
      EXPECT_FALSE(database.Connected());
    }
    EXPECT_EQ(prompts.Asked.size(), c.Questions);
  }
}

TEST_F(TDatabasePasswordTest, ChangingThePasswordReenciphersTheFileAndReportsProgress) {
  Encipher("staré");
  TKDBDatabase database;
  SetUpCatalog(database, "staré");
  std::vector<std::string> events;
  database.BeforeChangePassword = [&](TKDBDatabase&) { events.push_back("before"); };
  database.OnChangePasswordProgress = [&](TKDBDatabase&, int percent) {
    if (percent == 100) events.push_back("100 %");
  };
  database.AfterChangePassword = [&](TKDBDatabase&) { events.push_back("after"); };
  database.ChangePassword("nové");
  EXPECT_EQ(events, (std::vector<std::string>{"before", "100 %", "after"}));
  EXPECT_EQ(database.Password(), "nové");
  database.Open();
  EXPECT_EQ(FirstName(), "Mléko");
  EXPECT_EQ(DatabaseErrorOf([&] { database.ChangePassword(""); }),
            "dbean: Cannot perform this operation on an open database");
  database.Close();

  TKDBDatabase withOldPassword;
  // A second component on the same file under another name, still holding the old password, must
  // be refused in silent mode.
  SetUpCatalog(withOldPassword, "staré", "EAN (old password)");
  withOldPassword.SetSilentMode(true);
  EXPECT_EQ(KDBRaisedBy([&] { withOldPassword.Open(); }).Code, 30445);

  // An empty new password stores the file plain again: the name is readable in the bytes and the
  // crypto algorithm reads as zero.
  database.ChangePassword("");
  EXPECT_TRUE(FileHolds("Mléko"));
  TKDBDatabase plain;
  SetUpCatalog(plain, "", "EAN (plain)");
  plain.SetSilentMode(true);
  plain.Open();
  EXPECT_EQ(plain.CryptoAlgorithm(), 0);
}

TEST_F(TDatabasePasswordTest, AChangeWithAWrongCurrentPasswordAsksAndChangesNothingOnCancel) {
  Encipher("staré");
  TScriptedPrompts prompts;
  TPromptsScope scope(prompts);
  TKDBDatabase database;
  SetUpCatalog(database, "špatné");
  // The scripted password list is empty, so the one question is cancelled and the component keeps
  // its wrong password; with the right answer the next change succeeds.
  EXPECT_EQ(KDBRaisedBy([&] { database.ChangePassword("nové"); }).Code, 30445);
  EXPECT_EQ(prompts.Asked, std::vector<std::string>{"password"});
  EXPECT_EQ(database.Password(), "špatné");
  prompts.Passwords = {"staré"};
  database.ChangePassword("nové");
  EXPECT_EQ(database.Password(), "nové");
}

}  // namespace
