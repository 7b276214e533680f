// The receipt window as a whole: its components, geometry, the module entry and closing.

#include <dlfcn.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QGuiApplication>
#include <QListWidget>
#include <QScreen>
#include <QSpinBox>
#include <QTableView>
#include <QTimer>
#include <chrono>

#include "ReceiptWindowFixture.h"

// The module's entry point: it returns 2 after the window is closed and 0 when it cannot open the
// catalog.
extern "C" int32_t LhutnikModal();

namespace {

using TWindowTest = TReceiptWindowTest;

// Looks up a child by object name and type; the text is compared only when one is given and only
// for buttons and labels. A failing ASSERT ends just this helper.
template <typename T>
void ExpectComponent(const QWidget& window, const char* name, const QString& text = {}) {
  auto* widget = window.findChild<T*>(QString::fromLatin1(name));
  ASSERT_NE(widget, nullptr) << name;
  if (text.isEmpty()) return;
  if constexpr (std::is_base_of_v<QAbstractButton, T> || std::is_base_of_v<QLabel, T>) {
    EXPECT_EQ(widget->text(), text) << name;
  }
}

TEST_F(TWindowTest, ComponentsCarryTheirNamesKindsAndTexts) {
  Tfrm_lhutnik& window = Open();
  // The title ends with the data folder's path.
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Lhutnik - příjem — ") + QString::fromStdString(DataFolder().string()));
  // The date edits are found as QLineEdit, so they derive from it.
  for (const char* name : {"ed_id_produktu", "sDBEdit1", "ed_nazev_produktu", "db_firma", "sDBEdit2", "dbPodkat",
                           "ed_find", "sEdit1", "sDBDateEdit1", "sDBDateEdit2", "sDBDateEdit3", "dt1", "dt2"})
    ExpectComponent<QLineEdit>(window, name);
  ExpectComponent<QAbstractButton>(window, "sBitBtn1", QStringLiteral("Založit nový produkt"));
  ExpectComponent<QAbstractButton>(window, "sBitBtn2", QStringLiteral("Naskladnit"));
  ExpectComponent<QAbstractButton>(window, "sBitBtn5", QStringLiteral("Upravit"));
  ExpectComponent<QAbstractButton>(window, "sBitBtn3", QStringLiteral("Odstranit z databáze"));
  ExpectComponent<QAbstractButton>(window, "sButton1", QStringLiteral("Smazat filtr"));
  ExpectComponent<QAbstractButton>(window, "btnAddPodkat", QStringLiteral("Přidat podkategorii"));
  ExpectComponent<QAbstractButton>(window, "btnCutPodkat", QStringLiteral("Odstranit podkategorii"));
  ExpectComponent<QAbstractButton>(window, "sRadioButton1", QStringLiteral("EAN"));
  ExpectComponent<QAbstractButton>(window, "sRadioButton2", QStringLiteral("Reg. číslo"));
  ExpectComponent<QAbstractButton>(window, "rbDS", QStringLiteral("DS"));
  ExpectComponent<QAbstractButton>(window, "rbDMT", QStringLiteral("DMT"));
  ExpectComponent<QLabel>(window, "lbRezim", QStringLiteral("režim procházení"));
  ExpectComponent<QLabel>(window, "lbPodkategorie");
  ExpectComponent<QComboBox>(window, "podkat");
  ExpectComponent<QListWidget>(window, "list_table");
  ExpectComponent<QSpinBox>(window, "sSpinEdit1");
  ExpectComponent<QSpinBox>(window, "sSpinEdit2");
  ExpectComponent<QTableView>(window, "grid");
  ExpectComponent<TChecklistLabel>(window, "InstallLabel1");
  ExpectComponent<TDBBarcodePicture>(window, "psDBBarcode1");

  EXPECT_FALSE(window.sBitBtn2->isEnabled());
  EXPECT_TRUE(window.sRadioButton1->isChecked());
  // The defaults 4 and 31 are the lead days subtracted for EXDS and EXDMT in the stock-in tests.
  EXPECT_EQ(window.sSpinEdit1->value(), 4);
  EXPECT_EQ(window.sSpinEdit1->minimum(), 3);
  EXPECT_EQ(window.sSpinEdit1->maximum(), 1000);
  EXPECT_EQ(window.sSpinEdit2->value(), 31);
  EXPECT_EQ(window.sSpinEdit2->maximum(), 10000);
  EXPECT_TRUE(window.dt1->IsEmpty());
  EXPECT_TRUE(window.rbDS->isChecked());
  EXPECT_FALSE(window.dbPodkat->isVisible());
  EXPECT_EQ(window.InstallLabel1->LineText(6), QStringLiteral("Datum min. trvanlivosti (DMT)"));
}

TEST_F(TWindowTest, GridShowsElevenColumnsWithoutTheWarningDates) {
  Tfrm_lhutnik& window = Open();
  const auto& columns = window.grid->Columns();
  ASSERT_EQ(columns.size(), 11u);
  std::vector<std::string> names;
  for (const auto& column : columns) names.push_back(column.FieldName);
  EXPECT_EQ(names, (std::vector<std::string>{"EAN", "Název", "DS", "DMT", "Poslední příjem", "EXDS", "EXDMT",
                                             "Dodavatel", "Číslo_faktury", "Podkategorie", "Počet Ks"}));
  for (int column = 0; column < 11; ++column)
    EXPECT_EQ(window.grid->isColumnHidden(column), column == 5 || column == 6) << column;
}

TEST_F(TWindowTest, FillsTheScreenBelowItsTopHundredPixels) {
  Tfrm_lhutnik& window = Open();
  const QScreen* screen = window.screen();
  // The taskbar is taken as the screen height minus the available height.
  const int taskbar = screen->geometry().height() - screen->availableGeometry().height();
  EXPECT_EQ(window.TaskbarHeight(), taskbar);
  // For example, a 1920×1080 screen with a 40-pixel taskbar gives the rectangle (0, 100, 1920,
  // 940).
  EXPECT_EQ(window.frameGeometry(), QRect(0, 100, screen->geometry().width(), screen->geometry().height() - 100 - taskbar));
}

TEST_F(TWindowTest, MissingReceiptDatabaseIsReportedAndTheWindowStillOpens) {
  std::filesystem::remove(DataFolder() / "zboží.dbpr");
  Tfrm_lhutnik& window = Open();
  // A missing receipt database gives exactly one error; the window still opens, with T1 inactive.
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(Errors()[0].contains(QStringLiteral("Database file '"))) << Errors()[0].toStdString();
  EXPECT_TRUE(Errors()[0].contains(QStringLiteral("does not exist")));
  EXPECT_FALSE(window.T1.Active());
}

TEST_F(TWindowTest, ClosingSavesTheListWaitsASecondAndDeletesMainPrf) {
  WriteFile("podkat.prf", "Pečivo\r\n");
  WriteFile("main.prf", "x");
  Open();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_TRUE(Window->close());
  // Closing blocks for at least a second before it returns.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_FALSE(std::filesystem::exists(DataFolder() / "main.prf"));
  EXPECT_EQ(ReadFile("podkat.prf"), "Pečivo\r\n");
  // Window is a guarded pointer, so it becomes null once the window deletes itself.
  QTRY_VERIFY(Window.isNull());  // the window frees itself
}

TEST_F(TWindowTest, ClosingWithoutADataFolderFailsAndKeepsTheWindowOpen) {
  Open();
  // A data folder that does not exist makes saving the subcategory list fail, which cancels the
  // close.
  SetLhutnikDataFolder(Folder / "gone");
  EXPECT_FALSE(Window->close());
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(Errors()[0].startsWith(QStringLiteral("Seznam podkategorií se nepodařilo uložit")))
      << Errors()[0].toStdString();
  EXPECT_TRUE(Errors()[0].contains(QStringLiteral("Podrobnosti: Cannot create file"))) << Errors()[0].toStdString();
  EXPECT_TRUE(Window->isVisible());
  // Points back at the real folder so the window can still close later.
  SetLhutnikDataFolder(DataFolder());
}

TEST_F(TWindowTest, ModalCallReturnsCancelAndBuildsANewWindowEachTime) {
  // Every call shows a live window after the previous call's window has freed itself, so each
  // window is a new one. (Comparing addresses proves nothing: the allocator may reuse a block.)
  std::vector<QPointer<QWidget>> windows;
  std::vector<bool> shown;
  for (int call = 0; call < 2; ++call) {
    // The timer fires inside LhutnikModal's modal loop, records the live window and closes it,
    // which makes the call return.
    QTimer::singleShot(200, [&] {
      windows.emplace_back(frm_lhutnik);
      shown.push_back(frm_lhutnik != nullptr && frm_lhutnik->isVisible());
      frm_lhutnik->close();
    });
    EXPECT_EQ(LhutnikModal(), 2);
    ASSERT_EQ(windows.size(), size_t(call) + 1);
    // Waits until this call's window has freed itself before the next call.
    QTRY_VERIFY(windows.back().isNull());
  }
  EXPECT_EQ(shown, (std::vector<bool>{true, true}));
}

TEST_F(TWindowTest, ModalCallWithoutTheCatalogReportsTheErrorAndShowsNoWindow) {
  std::filesystem::remove(DataFolder() / "EAN.dbpr");
  // Without EAN.dbpr the call returns 0, and the error names the file.
  EXPECT_EQ(LhutnikModal(), 0);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(Errors()[0].contains(QStringLiteral("EAN.dbpr"))) << Errors()[0].toStdString();
}

TEST_F(TWindowTest, EscapeDeletesTheCurrentRecordAfterAskingOrAbandonsANewOne) {
  SeedReceipts({{"111", "Jogurt"}, {"222", "Máslo"}});
  Tfrm_lhutnik& window = Open();
  window.T1.SetFiltered(false);
  FocusWidget(window.grid);
  Boxes.Answers = {mbYes};
  // Escape on the grid asks for confirmation; with Yes queued it deletes the current record,
  // Jogurt.
  PressKey(window.grid, Qt::Key_Escape);
  EXPECT_EQ(Shown("Název"), std::vector<std::string>{"Máslo"});

  Click(window.sBitBtn1);
  ASSERT_EQ(window.T1.State(), dsInsert);
  Type(window.ed_nazev_produktu, QStringLiteral("Kefír"));
  // Escape in a new record drops it and returns T1 to browse mode; no record is added.
  PressKey(window.ed_nazev_produktu, Qt::Key_Escape);
  EXPECT_EQ(window.T1.State(), dsBrowse);
  EXPECT_EQ(Shown("Název"), std::vector<std::string>{"Máslo"});
}

TEST_F(TWindowTest, ModeLabelFollowsTheTableWithinATick) {
  SeedReceipts({{"111", "Jogurt"}});
  Tfrm_lhutnik& window = Open();
  Click(window.sBitBtn1);
  // The label is updated by a periodic tick, so it may lag the table state by up to 700 ms.
  QTRY_COMPARE_WITH_TIMEOUT(window.lbRezim->text(), QStringLiteral("režim zadávání dat"), 700);
  EXPECT_FALSE(window.sBitBtn5->isEnabled());
  EXPECT_FALSE(window.sBitBtn1->isEnabled());
  // The empty code disabled sBitBtn2 until the tick enabled it.
  QTRY_VERIFY_WITH_TIMEOUT(window.sBitBtn2->isEnabled(), 700);  // the empty code disabled it until the tick
  EXPECT_TRUE(window.sBitBtn3->isEnabled());

  window.T1.Cancel();
  Click(window.sBitBtn5);
  QTRY_COMPARE_WITH_TIMEOUT(window.lbRezim->text(), QStringLiteral("režim editace"), 700);

  window.T1.Cancel();
  QTRY_COMPARE_WITH_TIMEOUT(window.lbRezim->text(), QStringLiteral("režim procházení"), 700);
  EXPECT_FALSE(window.sBitBtn2->isEnabled());
  EXPECT_TRUE(window.sBitBtn5->isEnabled());
  EXPECT_TRUE(window.sBitBtn1->isEnabled());

  // A closed table leaves the label and the buttons as the last tick set them.
  window.T1.Close();
  // Waits longer than one tick, to prove that a closed table changes nothing.
  QTest::qWait(600);
  EXPECT_EQ(window.lbRezim->text(), QStringLiteral("režim procházení"));
}

TEST_F(TWindowTest, ChecklistFollowsTheCurrentRecord) {
  // Jogurt has an invoice number and a count but no supplier; Máslo has a supplier only.
  SeedReceipts({{"111", "Jogurt", "", "", "", "", "", "", "F-1", "", "5"},
                {"222", "Máslo", "", "", "", "", "", "Madeta", "", "", ""}});
  Tfrm_lhutnik& window = Open();
  window.T1.SetFiltered(false);
  const TChecklistLabel& checklist = *window.InstallLabel1;
  EXPECT_TRUE(checklist.Done(0));
  EXPECT_TRUE(checklist.Done(1));
  EXPECT_FALSE(checklist.Done(3));
  EXPECT_TRUE(checklist.Done(9));
  // Empty dates show today, so their checklist lines count as done.
  for (int line : {4, 5, 6, 7, 8}) EXPECT_TRUE(checklist.Done(line)) << line;  // empty dates show today
  window.T1.Next();
  EXPECT_FALSE(checklist.Done(1));
  EXPECT_TRUE(checklist.Done(3));
  EXPECT_FALSE(checklist.Done(9));
}

// The lead-days lines follow the texts of the spin edits, also texts that are no value of
// their range: "0" leaves the DS line not done, an empty text the DMT line.
TEST_F(TWindowTest, LeadDaysLinesFollowTheTypedTexts) {
  Tfrm_lhutnik& window = Open();
  const auto typeInto = [](QSpinBox* edit, Qt::Key key, const QString& text) {
    FocusWidget(edit);
    edit->selectAll();
    // An empty text is produced by selecting everything and pressing Delete; for a non-empty text
    // the key is unused.
    if (text.isEmpty()) PressKey(edit, key);
    else TypeText(edit, text);
  };
  // Each is looked at before the focus leaves: a spin box then puts its value back.
  typeInto(window.sSpinEdit1, Qt::Key_unknown, QStringLiteral("0"));
  EXPECT_EQ(window.sSpinEdit1->cleanText(), QStringLiteral("0"));
  EXPECT_FALSE(window.InstallLabel1->Done(5));
  typeInto(window.sSpinEdit2, Qt::Key_Delete, QString());
  EXPECT_EQ(window.sSpinEdit2->cleanText(), QString());
  EXPECT_FALSE(window.InstallLabel1->Done(7));
  EXPECT_TRUE(window.InstallLabel1->Done(5)) << "leaving the DS lead days put 4 back";

  typeInto(window.sSpinEdit2, Qt::Key_unknown, QStringLiteral("0"));
  EXPECT_TRUE(window.InstallLabel1->Done(7));
}

}  // namespace
