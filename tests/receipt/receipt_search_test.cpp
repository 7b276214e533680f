// The search panel and the subcategory list: filters typed and clicked, the list file and the
// add-subcategory dialog.

#include <QListWidget>
#include <chrono>

#include "receipt/ReceiptFilters.h"
#include "ReceiptWindowFixture.h"
#include "receipt/SubcategoryFile.h"
#include "receipt/un_new_podkat.h"

namespace {

// Fixture for the search and subcategory tests (TSubcategoryTest is the same fixture): four
// deliveries, two subcategories, and invoice numbers chosen so that F-17 is a prefix of F-170 and
// F'18 contains a quote.
class TSearchTest : public TReceiptWindowTest {
 protected:
  // The base fixture's SetUp runs before the records are seeded.
  void SetUp() override {
    TReceiptWindowTest::SetUp();
    // EAN, Název, DS, DMT, Poslední příjem, EXDS, EXDMT, Dodavatel, Číslo_faktury, Podkategorie, Počet Ks
    SeedReceipts({{"8594001234567", "Mléko", "15.05.2013", "01.06.2013", "", "", "", "", "F-17", "Mléčné", "10"},
                  {"8590000000001", "Rohlík", "01.06.2013", "30.06.2013", "", "", "", "", "F-170", "Pečivo", "2"},
                  {"12378", "O'Brien", "28.05.2013", "31.05.2013", "", "", "", "", "F-17", "Pečivo", "3"},
                  {"8594001234500", "Máslo", "30.06.2013", "01.07.2013", "", "", "", "", "F'18", "Mléčné", "4"}});
  }
};

// The box "EAN" finds deliveries by the beginning of their code or, when no code begins so, of
// their name, letter case and accents ignored.
TEST_F(TSearchTest, SearchBoxFindsCodesAndNamesByTheirBeginning) {
  Tfrm_lhutnik& window = Open();
  const struct {
    const char* Text;
    std::vector<std::string> Names;
  } cases[] = {
      {"8594001234567", {"Mléko"}},
      {"859400", {"Máslo", "Mléko"}},  // in the order of the code
      {"85940012345", {"Máslo", "Mléko"}},
      {"8594001234568", {}},
      {"1", {"O'Brien"}},
      {"Mlé", {"Mléko"}},
      {"mle", {"Mléko"}},
      {"MLÉKO", {"Mléko"}},
      {"ma", {"Máslo"}},
      {"Mléko ", {}},
      {"o'b", {"O'Brien"}},  // a quote in the text is matched as written
      {"Rohlíky", {}},
  };
  // Each case types over the previous text in the same box, and the filter must stay on even when
  // nothing matches. Worked example: "859400" is the beginning of 8594001234500 and 8594001234567,
  // so Máslo comes before Mléko; "1" begins only 12378. "Mléko " matches nothing because the
  // trailing space is kept.
  for (const auto& c : cases) {
    Type(window.ed_find, QString::fromUtf8(c.Text));
    EXPECT_EQ(Shown("Název"), c.Names) << c.Text;
    EXPECT_TRUE(window.T1.Filtered()) << c.Text;
  }
  EXPECT_TRUE(Errors().empty());
}

// The invoice box matches the whole number, not its beginning: "F-17" shows Mléko and O'Brien but
// not Rohlík's F-170, and "F-1" shows nothing.
TEST_F(TSearchTest, InvoiceBoxShowsOneInvoiceAndClearingItSwitchesTheFilterOff) {
  Tfrm_lhutnik& window = Open();
  Type(window.sEdit1, QStringLiteral("F-17"));
  EXPECT_EQ(Shown("Název"), (std::vector<std::string>{"Mléko", "O'Brien"}));
  Type(window.sEdit1, QStringLiteral("F'18"));
  EXPECT_EQ(Shown("Název"), std::vector<std::string>{"Máslo"});
  Type(window.sEdit1, QStringLiteral("F-1"));
  EXPECT_TRUE(Shown("Název").empty());
  window.sEdit1->clear();
  EXPECT_FALSE(window.T1.Filtered());

  // With a date set, clearing the invoice box leaves the last filter on.
  TypeDate(window.dt2, QStringLiteral("31052013"));
  // The invoice filter typed after the date replaces the date filter, and clearing the box keeps
  // it, so the grid still shows the two F-17 deliveries.
  Type(window.sEdit1, QStringLiteral("F-17"));
  window.sEdit1->clear();
  EXPECT_TRUE(window.T1.Filtered());
  EXPECT_EQ(Shown("Název"), (std::vector<std::string>{"Mléko", "O'Brien"}));
}

// Both ends are included: Rohlík's DS is 01.06.2013 and Máslo's is 30.06.2013, and both pass.
TEST_F(TSearchTest, DateRangeFiltersOnDsOrDmtWithBothEndsIncluded) {
  Tfrm_lhutnik& window = Open();
  TypeDate(window.dt1, QStringLiteral("01062013"));
  TypeDate(window.dt2, QStringLiteral("30062013"));
  EXPECT_EQ(Window->T1.Filter(), "DS >= '01.06.2013' AND DS <= '30.06.2013'");
  EXPECT_EQ(Shown("Název"), (std::vector<std::string>{"Rohlík", "Máslo"}));

  Click(window.rbDMT);
  EXPECT_EQ(Window->T1.Filter(), "DS >= '01.06.2013' AND DS <= '30.06.2013'") << "the selection alone does not refilter";
  // Typing the same date again raises no change, so the box is emptied and the date typed once
  // more to apply the DMT choice.
  TypeDate(window.dt2, QStringLiteral("30062013"));  // the same date typed again: no change
  window.dt2->setText(TDateEdit::EmptyText);
  TypeDate(window.dt2, QStringLiteral("30062013"));
  // On DMT the range keeps Mléko (01.06) and Rohlík (30.06); Máslo (01.07) and O'Brien (31.05)
  // fall outside.
  EXPECT_EQ(Shown("Název"), (std::vector<std::string>{"Mléko", "Rohlík"}));

  // Only "Od Data": the range ends at the zero date and nothing passes.
  window.dt2->setText(TDateEdit::EmptyText);
  // With an empty upper box the upper bound is the zero date, 30.12.1899 as in DateRangeFilter
  // below, so no delivery passes.
  EXPECT_TRUE(Shown("Název").empty());
  window.dt1->setText(TDateEdit::EmptyText);
  EXPECT_FALSE(window.T1.Filtered());
}

// The clear button empties the invoice, date and search boxes, switches the filter off and moves
// to the first seeded record.
TEST_F(TSearchTest, ClearingTheFilterShowsEverythingFromTheFirstRecord) {
  Tfrm_lhutnik& window = Open();
  Type(window.sEdit1, QStringLiteral("F-170"));
  TypeDate(window.dt1, QStringLiteral("01062013"));
  Type(window.ed_find, QStringLiteral("Máslo"));
  Click(window.sButton1);
  EXPECT_FALSE(window.T1.Filtered());
  EXPECT_TRUE(window.sEdit1->text().isEmpty());
  EXPECT_TRUE(window.dt1->IsEmpty());
  EXPECT_TRUE(window.dt2->IsEmpty());
  EXPECT_TRUE(window.ed_find->text().isEmpty());
  EXPECT_EQ(window.T1.FieldByName("Název").AsString(), "Mléko");
  EXPECT_EQ(Shown("Název").size(), 4u);
}

// Typing into the search box while a new record is being entered posts that record, so five
// records exist once the filter is off.
TEST_F(TSearchTest, SearchWhileEnteringEndsTheEntry) {
  Tfrm_lhutnik& window = Open();
  Click(window.sBitBtn1);
  Type(window.ed_find, QStringLiteral("Mléko"));
  EXPECT_EQ(window.T1.State(), dsBrowse);
  window.T1.SetFiltered(false);
  // The dates the new record showed were written into it, so it was posted.
  EXPECT_EQ(Shown("Název").size(), 5u);
}

// EqualsFilter doubles single quotes inside the text, an empty text gives an empty quoted value,
// and a zero end date is written as 30.12.1899.
TEST(TReceiptFilters, TextsAreQuotedAndDatesWrittenDayFirst) {
  EXPECT_EQ(EqualsFilter("Název", "O'Brien"), "Název = 'O''Brien'");
  EXPECT_EQ(EqualsFilter("Podkategorie", ""), "Podkategorie = ''");
  EXPECT_EQ(DateRangeFilter("DMT", EncodeDate(2013, 6, 1), 0), "DMT >= '01.06.2013' AND DMT <= '30.12.1899'");
}

using TSubcategoryTest = TSearchTest;

// The first record, Mléko, belongs to Mléčné, which is row 1 of the list, so the label, the
// current row and the grid filter follow it, while the combo box text stays empty.
TEST_F(TSubcategoryTest, ListIsLoadedAndTheGridStartsOnTheFirstRecordsSubcategory) {
  WriteFile("podkat.prf", "Pečivo\r\nMléčné\r\n");
  Tfrm_lhutnik& window = Open();
  EXPECT_TRUE(Messages().empty());
  ASSERT_EQ(window.list_table->count(), 2);
  EXPECT_EQ(window.podkat->count(), 2);
  EXPECT_TRUE(window.podkat->currentText().isEmpty());
  EXPECT_EQ(window.lbPodkategorie->text(), QStringLiteral("Mléčné"));
  EXPECT_EQ(window.list_table->currentRow(), 1);
  EXPECT_EQ(Shown("Název"), (std::vector<std::string>{"Mléko", "Máslo"}));
}

// With no podkat.prf the window shows one message, an empty list and an unfiltered grid.
TEST_F(TSubcategoryTest, MissingListFileIsReported) {
  Tfrm_lhutnik& window = Open();
  EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral("Nemáte založenou žádnou podkategorii.")});
  EXPECT_EQ(window.list_table->count(), 0);
  EXPECT_FALSE(window.T1.Filtered());
}

// The final empty line of this file becomes a fourth, empty name.
TEST_F(TSubcategoryTest, ClickingANameFiltersTheGridAndSelectsItInTheComboBox) {
  WriteFile("podkat.prf", "Pečivo\r\nmléčné\r\nO'Brienovy\r\n\r\n");
  Tfrm_lhutnik& window = Open();
  ASSERT_EQ(window.list_table->count(), 4);
  // Clicks the centre of the row's rectangle in the viewport, so the list handles it as a user's
  // click.
  const auto clickRow = [&](int row) {
    QListWidget* list = window.list_table;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  };
  clickRow(0);
  EXPECT_EQ(window.lbPodkategorie->text(), QStringLiteral("Pečivo"));
  EXPECT_EQ(window.podkat->currentText(), QStringLiteral("Pečivo"));
  EXPECT_EQ(Shown("Název"), (std::vector<std::string>{"Rohlík", "O'Brien"}));
  // The quote is doubled in the filter text; no delivery has this subcategory.
  clickRow(2);
  EXPECT_EQ(window.T1.Filter(), "Podkategorie = 'O''Brienovy'");
  EXPECT_TRUE(window.T1.Filtered());
  EXPECT_EQ(Shown("Název"), std::vector<std::string>{});
  EXPECT_TRUE(Errors().empty()) << "a quote in a name is matched as written";
  clickRow(3);  // the empty name
  EXPECT_FALSE(window.T1.Filtered());
}

// The file starts with two names. Adding Uzeniny twice keeps both copies. The third dialog, where
// the text is typed at the dialog rather than into its edit box, adds nothing: the count stays at
// four and the saved file has no Zelenina.
TEST_F(TSubcategoryTest, AddedAndRemovedNamesAreSavedOnCloseAndLoadedNextTime) {
  WriteFile("podkat.prf", "\xEF\xBB\xBFPečivo\nMléčné\r\n");  // a byte-order mark and a bare LF
  Open();
  for (const QString& name : {QStringLiteral("Uzeniny"), QStringLiteral("Uzeniny")}) {
    OnNextModalDialog([name](QWidget* dialog) {
      auto* add = dynamic_cast<Tfrm_new_podkat*>(dialog);
      ASSERT_NE(add, nullptr);
      EXPECT_EQ(add->windowTitle(), QStringLiteral("Lhutnik - přidání podkategorie"));
      FocusWidget(add->sEdit1);
      TypeText(add->sEdit1, name);
      QTest::mouseClick(add->sButton1, Qt::LeftButton);
    });
    Click(Window->btnAddPodkat);
  }
  OnNextModalDialog([](QWidget* dialog) {
    TypeText(dialog, QStringLiteral("Zelenina"));
    QTest::mouseClick(static_cast<Tfrm_new_podkat*>(dialog)->nnova_podkategorie, Qt::LeftButton);
  });
  Window->Pidatpodkategorii1->trigger();
  EXPECT_EQ(Window->list_table->count(), 4);
  EXPECT_EQ(Window->podkat->count(), 2) << "the combo box takes new names at the next showing";

  // After the removal the current name becomes Mléčné and the grid is filtered to its two
  // deliveries.
  Window->list_table->setCurrentRow(0);  // Pečivo
  Click(Window->btnCutPodkat);
  EXPECT_EQ(Window->list_table->count(), 3);
  EXPECT_EQ(Window->lbPodkategorie->text(), QStringLiteral("Mléčné"));
  EXPECT_EQ(Shown("Název"), (std::vector<std::string>{"Mléko", "Máslo"}));

  // Closing writes the list in UTF-8 with CRLF endings and no byte-order mark; QTRY_VERIFY then
  // polls until Window is null.
  ASSERT_TRUE(Window->close());
  EXPECT_EQ(ReadFile("podkat.prf"), "Mléčné\r\nUzeniny\r\nUzeniny\r\n");
  QTRY_VERIFY(Window.isNull());

  // The new window reads the saved file, so the combo box holds Mléčné, Uzeniny, Uzeniny.
  Tfrm_lhutnik& next = Open();
  ASSERT_EQ(next.podkat->count(), 3);
  EXPECT_EQ(next.podkat->itemText(1), QStringLiteral("Uzeniny"));
}

// Removing the only name leaves an empty list and switches the filter off.
TEST_F(TSubcategoryTest, RemovingTheLastNameSwitchesTheFilterOff) {
  WriteFile("podkat.prf", "Pečivo\r\n");
  Tfrm_lhutnik& window = Open();
  window.list_table->setCurrentRow(0);
  window.Odstranitpodkategorii1->trigger();
  EXPECT_EQ(window.list_table->count(), 0);
  EXPECT_FALSE(window.T1.Filtered());
}

// A list written on a Czech Windows machine is in its code page; closing writes it in UTF-8.
TEST_F(TSubcategoryTest, ListInTheWindowsCodePageKeepsItsNames) {
  // These bytes are not UTF-8; they are read in the Windows code page and compared with the
  // expected names.
  WriteFile("podkat.prf", "Ml\xE9\xE8n\xE9\r\nPe\xE8ivo\r\n\x8Aunky a \x9Elu\x9Dou\xE8k\xE9 s\xFDry\r\n");
  Tfrm_lhutnik& window = Open();
  ASSERT_EQ(window.list_table->count(), 3);
  EXPECT_EQ(window.list_table->item(0)->text(), QStringLiteral("Mléčné"));
  EXPECT_EQ(window.podkat->itemText(2), QStringLiteral("Šunky a žluťoučké sýry"));
  EXPECT_EQ(Shown("Název"), (std::vector<std::string>{"Mléko", "Máslo"}));
  ASSERT_TRUE(window.close());
  EXPECT_EQ(ReadFile("podkat.prf"), "Mléčné\r\nPečivo\r\nŠunky a žluťoučké sýry\r\n");
}

// A line longer than a name can be (a file damaged or made by something else) is reported and
// left out; it takes neither the memory nor the time its length would. Closing writes it back,
// after the names: nothing of the file is lost.
TEST_F(TSubcategoryTest, LinesLongerThanANameAreLeftOutWithAMessageAndKeptInTheFile) {
  // The field holds 100 bytes (asserted below). longest is 50 two-byte characters, exactly 100
  // bytes, and is loaded; longest plus "e" is 101 bytes and, like the ten-million-byte line, is
  // left out. Counting from 1, the left-out lines are 2 and 4.
  const int size = 100;
  std::string longest;
  for (int i = 0; i < size / 2; ++i) longest += "ě";
  WriteFile("podkat.prf", "Pečivo\r\n" + std::string(10'000'000, 'x') + "\r\n" + longest + "\r\n" + longest +
                              "e\r\nMléčné\r\n");
  // The time bound checks that the long line costs no work in proportion to its length.
  const auto start = std::chrono::steady_clock::now();
  Tfrm_lhutnik& window = Open();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  ASSERT_EQ(window.T1.FieldByName("Podkategorie").Size(), size);
  ASSERT_EQ(window.list_table->count(), 3);
  EXPECT_EQ(window.list_table->item(0)->text(), QStringLiteral("Pečivo"));
  EXPECT_EQ(window.list_table->item(1)->text(), QString::fromStdString(longest));
  EXPECT_EQ(window.podkat->itemText(2), QStringLiteral("Mléčné"));
  EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral(
                            "Soubor podkat.prf: řádky delší, než může být název podkategorie (100 bajtů), nebyly "
                            "načteny: 2, 4.")});
  ASSERT_TRUE(window.close());
  // Loaded names are written first, then the left-out lines in their file order. Comparing with ==
  // inside EXPECT_TRUE keeps a failure from printing the ten-megabyte strings; only the file's
  // size is reported.
  EXPECT_TRUE(ReadFile("podkat.prf") == "Pečivo\r\n" + longest + "\r\nMléčné\r\n" + std::string(10'000'000, 'x') +
                                           "\r\n" + longest + "e\r\n")
      << "the file is " << ReadFile("podkat.prf").size() << " bytes";
}

// A subcategory name, typed into the combo box or into the add dialog, is no longer than the
// receipt record's "Podkategorie" holds, counted in bytes of UTF-8.
TEST_F(TSubcategoryTest, NamesAreNoLongerThanTheRecordHolds) {
  // longest has size/2 characters of two bytes each, size bytes in all. Typing size of them (twice
  // the limit) keeps size/2: with a size of 100, 100 typed and 50 kept.
  WriteFile("podkat.prf", "Pečivo\r\n");
  Tfrm_lhutnik& window = Open();
  const int size = window.T1.FieldByName("Podkategorie").Size();
  const QString longest(size / 2, u'ě');  // two bytes each
  Type(window.podkat->lineEdit(), QString(size, u'ě'));
  EXPECT_EQ(window.podkat->currentText(), longest);

  OnNextModalDialog([&](QWidget* dialog) {
    auto* add = static_cast<Tfrm_new_podkat*>(dialog);
    FocusWidget(add->sEdit1);
    TypeText(add->sEdit1, QString(size, u'ě'));
    QTest::mouseClick(add->sButton1, Qt::LeftButton);
  });
  Click(window.btnAddPodkat);
  ASSERT_EQ(window.list_table->count(), 2);
  EXPECT_EQ(window.list_table->item(1)->text(), longest);
}

// CRLF, CR and LF all end a line. An empty line between two line ends is kept as an empty name, a
// lone final line end adds no empty name, and empty text gives no names.
TEST(TSubcategoryFile, ReadsEveryEncodingAndLineEnd) {
  EXPECT_EQ(SplitSubcategoryLines(QStringLiteral("a\r\nb\rc\n\nd"), 100).Names,
            (std::vector<QString>{"a", "b", "c", "", "d"}));
  EXPECT_EQ(SplitSubcategoryLines(QStringLiteral("\r\n"), 100).Names, std::vector<QString>{""});
  EXPECT_TRUE(SplitSubcategoryLines(QString(), 100).Names.empty());

  const TTestFolder folder;
  const std::filesystem::path path = folder.File("podkat.prf");
  const QString text = QStringLiteral("Mléčné\r\nPečivo\r\n");
  // Writes a UTF-16 byte-order mark followed by the text's UTF-16 code units in the machine's byte
  // order, which the loader must recognise.
  std::ofstream(path, std::ios::binary) << std::string("\xFF\xFE", 2)
                                        << std::string(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
  EXPECT_EQ(LoadSubcategoryFile(path, 100).Names,
            (std::vector<QString>{QStringLiteral("Mléčné"), QStringLiteral("Pečivo")}));
  // Loading a file that no longer exists throws std::runtime_error.
  std::filesystem::remove(path);
  EXPECT_THROW(LoadSubcategoryFile(path, 100), std::runtime_error);
}

}  // namespace
