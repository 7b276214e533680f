#pragma once
// A folder with the two database files of the receipt window, made through the engine: the
// receipt table "příjem" in zboží.dbpr, the catalog tables "EAN" and "Registrační číslo" in
// EAN.dbpr; and the receipt table open on it with a few deliveries. Every test gets its own
// folder.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "components/KDBMain.h"
#include "engine/cursors/KDBCursorTestSupport.h"

// The message of the framework's database error the action raises; "no error" when none.
template <typename Action>
std::string DatabaseErrorOf(Action action) {
  try {
    action();
  } catch (const EDatabaseError& e) {
    return e.what();
  }
  return "no error";
}

// Answers the questions as told and records what was asked and shown; the password dialog
// answers from a list (Cancel when the list is used up).
class TScriptedPrompts : public TKDBPrompts {
 public:
  bool AskYesNo(const std::string& text) override {
    Asked.push_back(text);
    return Answer;
  }
  void ShowWarning(const std::string& text) override { Shown.push_back(text); }
  void ShowInformation(const std::string& text) override { Shown.push_back(text); }
  bool AskPassword(std::string& password) override {
    Asked.push_back("password");
    if (Passwords.empty()) return false;
    password = Passwords.front();
    Passwords.erase(Passwords.begin());
    return true;
  }

  bool Answer = false;
  std::vector<std::string> Passwords;
  std::vector<std::string> Asked;
  std::vector<std::string> Shown;
};

// Installs prompts for the scope's lifetime.
class TPromptsScope {
 public:
  explicit TPromptsScope(TKDBPrompts& prompts) : FPrevious(SetKDBPrompts(&prompts)) {}
  ~TPromptsScope() { SetKDBPrompts(FPrevious); }

 private:
  TKDBPrompts* FPrevious;
};

class TComponentsTest : public ::testing::Test {
 protected:
  using TRows = std::vector<std::vector<std::string>>;

  static inline const std::vector<std::string> ReceiptFields = {
      "EAN:VARCHAR(30)",  "Název:VARCHAR(100)",    "DS:DATE",
      "DMT:DATE",         "Poslední příjem:DATE",  "EXDS:DATETIME",
      "EXDMT:DATETIME",  "Dodavatel:VARCHAR(100)", "Číslo_faktury:VARCHAR(30)",
      "Podkategorie:VARCHAR(50)", "Počet Ks:VARCHAR(20)"};
  static inline const std::vector<std::string> CatalogFields = {"EAN:VARCHAR(30)", "Název:VARCHAR(100)",
                                                                "Podkategorie:VARCHAR(50)"};

  void SetUp() override {
    {
      TCursorTestDatabase receipts(ReceiptFile());
      receipts.CreateTable("příjem", ReceiptFields, {"ByEAN:EAN:ci", "ByDS:DS"});
    }
    TCursorTestDatabase catalog(CatalogFile());
    catalog.CreateTable("EAN", CatalogFields, {"ByEAN:EAN:ci"});
    catalog.CreateTable("Registrační číslo", CatalogFields, {"ByEAN:EAN:ci"});
  }

  std::string ReceiptFile() const { return TestFolder.File("zboží.dbpr"); }
  std::string CatalogFile() const { return TestFolder.File("EAN.dbpr"); }

  // Rows of field texts in field order (empty: NULL), inserted through the engine.
  static void InsertRows(const std::string& file, const std::string& table, const TRows& rows) {
    TCursorTestDatabase database(file, false, false);
    auto cursor = database.Open(table);
    for (const auto& row : rows) {
      std::map<std::string, std::string> values;
      for (size_t i = 0; i < row.size(); ++i)
        if (!row[i].empty()) values[cursor->FVisibleFieldDefs.GetFieldDef(static_cast<int32_t>(i))->FName] = row[i];
      KDBInsertRow(*cursor, values);
    }
  }

  // A database component named as the window names it.
  static void SetUpDatabase(TKDBDatabase& database, const std::string& name, const std::string& databaseName,
                            const std::string& fileName) {
    database.SetName(name);
    database.SetDatabaseName(databaseName);
    database.SetDatabaseFileName(fileName);
  }

  TTestFolder TestFolder;
  const std::filesystem::path Folder{TestFolder.Path()};
};

// Fields: EAN, Název, DS, DMT, Poslední příjem, EXDS, EXDMT, Dodavatel, Číslo_faktury,
// Podkategorie, Počet Ks.
class TReceiptTableTest : public TComponentsTest {
 protected:
  void SetUp() override {
    TComponentsTest::SetUp();
    InsertRows(ReceiptFile(), "příjem",
               {
                   {"8594001234567", "Mléko", "15.02.2013", "20.03.2013", "", "", "", "Madeta", "F-17", "Mléčné", "10"},
                   {"8594001234574", "abc", "01.03.2013", "", "", "", "", "", "F-170", "Pečivo", "2"},
                   {"ab123", "ABC", "", "", "", "", "", "", "F-17", "", "1"},
                   {"12378", "O'Brien", "28.02.2013", "", "", "", "", "", "F-18", "Pečivo", "3"},
                   {"8590000000001", "abcd", "01.02.2013", "", "", "", "", "", "", "Mléčné", "4"},
               });
    SetUpDatabase(DB1, "DB1", "zboží.dbpr", ReceiptFile());
    T1.SetDatabaseName("zboží.dbpr");
    T1.SetTableName("příjem");
    T1.Open();
  }

  // "Název" of every visible record, from the current one on; the cursor ends after the last.
  std::vector<std::string> NamesFromHere() {
    std::vector<std::string> names;
    for (; !T1.Eof(); T1.Next()) names.push_back(T1.FieldByName("Název").AsString());
    return names;
  }
  std::vector<std::string> VisibleNames() {
    T1.First();
    return NamesFromHere();
  }
  std::string CurrentName() const { return T1.FieldByName("Název").AsString(); }

  TKDBDatabase DB1;
  TKDBTable T1;
};
