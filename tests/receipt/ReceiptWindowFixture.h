#pragma once
// A receipt window over a data folder of its own: a temporary folder with database/ holding
// the two database files with their tables (made as the set-up makes them), seeded with a few
// deliveries and catalog products, and the process's current directory set to the folder, as
// when the program is started beside its data. Today is 01.06.2013. Messages are recorded instead of
// shown.

#include <gtest/gtest.h>
#include <unistd.h>

#include <QPointer>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "TestFolder.h"
#include "platform/ui/UiTestSupport.h"
#include "components/KDBMain.h"
#include "platform/ui/MessageBoxes.h"
#include "receipt/ReceiptDatabases.h"
#include "receipt/ReceiptEnvironment.h"
#include "receipt/un_lhutnik.h"

class TReceiptWindowTest : public ::testing::Test {
 protected:
  using TRows = std::vector<std::vector<std::string>>;

  void SetUp() override {
    std::filesystem::create_directory(DataFolder());
    CreateReceiptDatabase(ReceiptFile());
    CreateCatalogDatabase(CatalogFile());
    PreviousDirectory = std::filesystem::current_path();
    WorkInLhutnikFolder(Folder);
    SetLhutnikToday([] { return EncodeDate(2013, 6, 1); });
  }

  void TearDown() override {
    delete Window.data();
    SetLhutnikToday(nullptr);
    SetLhutnikDataFolder({});
    std::filesystem::current_path(PreviousDirectory);
  }

  std::filesystem::path DataFolder() const { return Folder / "database"; }
  std::string ReceiptFile() const { return (DataFolder() / "zboží.dbpr").string(); }
  std::string CatalogFile() const { return (DataFolder() / "EAN.dbpr").string(); }

  // Fields: EAN, Název, DS, DMT, Poslední příjem, EXDS, EXDMT, Dodavatel, Číslo_faktury,
  // Podkategorie, Počet Ks.
  // The fields not given are NULL.
  void SeedReceipts(const TRows& rows) { InsertReceiptRows(ReceiptFile(), "příjem", Padded(rows, 11)); }
  void SeedCatalog(const std::string& table, const TRows& rows) {
    InsertReceiptRows(CatalogFile(), table, Padded(rows, 3));
  }
  static TRows Padded(TRows rows, size_t fieldCount) {
    for (auto& row : rows) row.resize(fieldCount);
    return rows;
  }
  void WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(DataFolder() / name, std::ios::binary) << bytes;
  }
  std::string ReadFile(const std::string& name) const {
    std::ifstream in(DataFolder() / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }

  // Builds and shows the window, as LhutnikModal does before it waits.
  Tfrm_lhutnik& Open() {
    Window = new Tfrm_lhutnik;
    Window->show();
    QApplication::setActiveWindow(Window);
    EXPECT_TRUE(QTest::qWaitForWindowActive(Window));
    return *Window;
  }

  void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }
  // Replaces the text of an edit by typing, as a person would after selecting it all.
  void Type(QLineEdit* edit, const QString& text) {
    FocusWidget(edit);
    edit->selectAll();
    TypeText(edit, text);
  }
  // Types the digits of a date into a date edit from its start.
  void TypeDate(TDateEdit* edit, const QString& digits) {
    FocusWidget(edit);
    edit->setCursorPosition(0);
    TypeText(edit, digits);
  }

  // The values of one field over the receipt records the table shows (within its filter).
  std::vector<std::string> Shown(const std::string& field) {
    std::vector<std::string> values;
    TKDBTable& table = Window->T1;
    for (table.First(); !table.Eof(); table.Next()) values.push_back(table.FieldByName(field).AsString());
    return values;
  }
  std::vector<QString> Messages() const { return Boxes.Texts(TRecordingMessageBoxes::mkMessage); }
  std::vector<QString> Errors() const { return Boxes.Texts(TRecordingMessageBoxes::mkException); }

  TTestFolder TestFolder;
  const std::filesystem::path Folder{TestFolder.Path()};
  std::filesystem::path PreviousDirectory;
  TRecordingMessageBoxes Boxes;
  TMessageBoxesScope BoxesScope{Boxes};
  QPointer<Tfrm_lhutnik> Window;
};
