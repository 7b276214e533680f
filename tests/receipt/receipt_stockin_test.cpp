// Identifying a product, stocking it in, the date checks, editing and deleting, driven through
// the window's controls.

#include "ReceiptWindowFixture.h"

namespace {

// Fixture helpers that fill a delivery through the window's own controls and read the tables and
// dates back for comparison.
class TStockInTest : public TReceiptWindowTest {
 protected:
  // Starts a new record and fills in every field of a delivery; the dates are typed as digits.
  void EnterDelivery(const QString& code, const QString& name, const QString& subcategory,
                     const QString& ds = QStringLiteral("10062013"), const QString& dmt = QStringLiteral("20062013")) {
    Tfrm_lhutnik& window = *Window;
    Click(window.sBitBtn1);
    // A failing ASSERT here ends only this helper, not the calling test, so the caller goes on
    // with whatever state the window is in.
    ASSERT_EQ(window.T1.State(), dsInsert);
    Type(window.ed_id_produktu, code);
    Type(window.ed_nazev_produktu, name);
    Type(window.db_firma, QStringLiteral("Mlékárna Hlinsko"));
    Type(window.sDBEdit1, QStringLiteral("F-2013-017"));
    // Date digits go through Type (select all, then type), so the default "10062013" replaces the
    // whole edit and reads back as 10.06.2013.
    Type(window.sDBDateEdit1, ds);
    Type(window.sDBDateEdit2, dmt);
    Type(window.sDBEdit2, QStringLiteral("24"));
    Type(window.podkat->lineEdit(), subcategory);
  }

  // "EAN|Název|Podkategorie" of every record of a catalog table.
  static std::vector<std::string> CatalogRows(TKDBTable& table) {
    std::vector<std::string> rows;
    // Walks from First to Eof, so it leaves the table's cursor past the last record; an empty
    // table gives an empty vector.
    for (table.First(); !table.Eof(); table.Next())
      rows.push_back(table.FieldByName("EAN").AsString() + "|" + table.FieldByName("Název").AsString() + "|" +
                     table.FieldByName("Podkategorie").AsString());
    return rows;
  }

  // The digits of 1 January of the year `years` after this one, as a date is typed.
  static QString NewYearDigits(int years) {
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    // The year is appended unpadded, so with a Date() in 2025 and years = 1 this gives "01012026".
    return QStringLiteral("0101%1").arg(year + years);
  }
  // Same day as NewYearDigits, but as a TDateTime, so it can be compared with stored field values.
  static TDateTime NewYear(int years) {
    int year = 0, month = 0, day = 0;
    DecodeDate(Date(), year, month, day);
    return EncodeDate(year + years, 1, 1);
  }

  static std::string DateText(TDateTime value) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, msec = 0;
    DecodeDate(value, year, month, day);
    DecodeTime(value, hour, minute, second, msec);
    char text[32];
    // Includes hours and minutes so a check also proves the time part is midnight, e.g. 10 June
    // 2013 gives "10.06.2013 00:00".
    std::snprintf(text, sizeof text, "%02d.%02d.%04d %02d:%02d", day, month, year, hour, minute);
    return text;
  }
};

TEST_F(TStockInTest, FullStockInWritesTheRecordItsWarningDatesAndTheCatalog) {
  Tfrm_lhutnik& window = Open();
  EnterDelivery(QStringLiteral("9771210107001"), QStringLiteral("Tvaroh měkký"), QStringLiteral("Mléčné"));
  FocusWidget(window.grid);
  PressKey(window.grid, Qt::Key_Return);  // Enter presses "Naskladnit"

  // With no podkat.prf seeded, the one message the fixture expects is the one about the missing
  // subcategory file.
  EXPECT_TRUE(Messages().size() == 1u) << "only the message about the missing subcategory file";
  // gtest evaluates the streamed text only when the check fails, so Errors()[0] is read only when
  // Errors() is not empty.
  EXPECT_TRUE(Errors().empty()) << Errors()[0].toStdString();
  ASSERT_EQ(window.T1.State(), dsBrowse);
  ASSERT_EQ(window.T1.RecordCount(), 1);
  TKDBTable& t1 = window.T1;
  t1.First();
  EXPECT_EQ(t1.FieldByName("EAN").AsString(), "9771210107001");
  EXPECT_EQ(t1.FieldByName("Název").AsString(), "Tvaroh měkký");
  EXPECT_EQ(t1.FieldByName("Dodavatel").AsString(), "Mlékárna Hlinsko");
  EXPECT_EQ(t1.FieldByName("Číslo_faktury").AsString(), "F-2013-017");
  EXPECT_EQ(t1.FieldByName("Počet Ks").AsString(), "24");
  EXPECT_EQ(t1.FieldByName("Podkategorie").AsString(), "Mléčné");
  EXPECT_EQ(DateText(t1.FieldByName("DS").AsDateTime()), "10.06.2013 00:00");
  EXPECT_EQ(DateText(t1.FieldByName("DMT").AsDateTime()), "20.06.2013 00:00");
  // The empty receipt date is stored as the fixture's today, 01.06.2013, as the empty date edits
  // also show it.
  EXPECT_EQ(DateText(t1.FieldByName("Poslední příjem").AsDateTime()), "01.06.2013 00:00");
  // EXDS is DS minus the DS lead days (sSpinEdit1, default 4): 10.06.2013 - 4 = 06.06.2013.
  EXPECT_EQ(DateText(t1.FieldByName("EXDS").AsDateTime()), "06.06.2013 00:00");
  // EXDMT is DMT minus the DMT lead days (sSpinEdit2, default 31): 20.06.2013 - 31 = 20.05.2013.
  EXPECT_EQ(DateText(t1.FieldByName("EXDMT").AsDateTime()), "20.05.2013 00:00");
  EXPECT_TRUE(window.sBitBtn5->isEnabled());

  // A 13-digit code with a valid check digit is catalogued in tabean, never in tabreg.
  ASSERT_EQ(window.tabean.RecordCount(), 1);
  EXPECT_EQ(window.tabreg.RecordCount(), 0);
  window.tabean.First();
  EXPECT_EQ(window.tabean.FieldByName("EAN").AsString(), "9771210107001");
  EXPECT_EQ(window.tabean.FieldByName("Název").AsString(), "Tvaroh měkký");
  EXPECT_EQ(window.tabean.FieldByName("Podkategorie").AsString(), "Mléčné");

  // Changing the lead days afterwards leaves the stored warning dates alone.
  window.sSpinEdit1->setValue(10);
  t1.First();
  EXPECT_EQ(DateText(t1.FieldByName("EXDS").AsDateTime()), "06.06.2013 00:00");
  // After a post, sBitBtn2 stays enabled until the next tick turns it off, hence the wait of up to
  // 700 ms.
  QTRY_VERIFY_WITH_TIMEOUT(!window.sBitBtn2->isEnabled(), 700);
  EXPECT_EQ(window.lbRezim->text(), QStringLiteral("režim procházení"));
}

// With the real clock, dates typed digit by digit over a selected date: a date is checked only
// once all its digits are in, not when the day and month already read as a day of this year.
TEST_F(TStockInTest, TypedDatesAreCheckedWhenWholeWithTheRealClock) {
  // Drops the fixed today, so Date() and the window's checks follow the real clock; `today` is
  // taken before the window opens.
  SetLhutnikToday(nullptr);
  const QString today = TDateEdit::DateText(Date());
  Tfrm_lhutnik& window = Open();
  Click(window.sBitBtn1);
  // Clears the messages from opening and creating the record, so only messages caused by typing
  // the dates are counted.
  Boxes.Messages.clear();

  Type(window.sDBDateEdit1, NewYearDigits(5));
  Type(window.sDBDateEdit2, NewYearDigits(6));
  // After "3112" has been typed the edit would read as 31 December of this year, which is in the
  // future; because the check waits for all eight digits, the full date, last year's 31 December,
  // passes silently.
  Type(window.sDBDateEdit3, QStringLiteral("3112") + NewYearDigits(-1).right(4));
  EXPECT_TRUE(Messages().empty()) << Messages()[0].toStdString();
  EXPECT_EQ(window.sDBDateEdit1->text(), TDateEdit::DateText(NewYear(5)));
  EXPECT_EQ(window.sDBDateEdit2->text(), TDateEdit::DateText(NewYear(6)));
  // One day before 1 January of this year, i.e. 31 December of last year.
  EXPECT_EQ(window.sDBDateEdit3->text(), TDateEdit::DateText(NewYear(0) - 1));

  Type(window.sDBDateEdit1, QStringLiteral("3112") + NewYearDigits(-1).right(4));
  EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral("Opravdu chcete naskladnit prošlé zboží ???")});
  // A rejected date is not kept: the edit goes back to today.
  EXPECT_EQ(window.sDBDateEdit1->text(), today);
  Boxes.Messages.clear();
  // 1 January next year is a future receipt date, so the time-machine question appears and the
  // edit is reset to today.
  Type(window.sDBDateEdit3, NewYearDigits(1));
  EXPECT_EQ(Messages(), std::vector<QString>{
                            QStringLiteral("Opravdu máte stroj času a dokážete naskladnit zboží z budoucnosti ???")});
  EXPECT_EQ(window.sDBDateEdit3->text(), today);
}

TEST_F(TStockInTest, FullStockInWithTypedDatesAndTheRealClock) {
  SetLhutnikToday(nullptr);
  Tfrm_lhutnik& window = Open();
  EnterDelivery(QStringLiteral("9771210107001"), QStringLiteral("Tvaroh měkký"), QStringLiteral("Mléčné"),
                NewYearDigits(1), NewYearDigits(2));
  // Posts by clicking "Naskladnit" directly, where the first test pressed Enter in the grid.
  Click(window.sBitBtn2);

  EXPECT_EQ(Messages().size(), 1u) << "only the message about the missing subcategory file";
  EXPECT_TRUE(Errors().empty()) << Errors()[0].toStdString();
  ASSERT_EQ(window.T1.RecordCount(), 1);
  TKDBTable& t1 = window.T1;
  t1.First();
  EXPECT_EQ(t1.FieldByName("DS").AsDateTime(), NewYear(1));
  EXPECT_EQ(t1.FieldByName("DMT").AsDateTime(), NewYear(2));
  // The receipt date was never typed, so the stored value is the real today.
  EXPECT_EQ(t1.FieldByName("Poslední příjem").AsDateTime(), Date());
  // The lead days keep their defaults, 4 for DS and 31 for DMT.
  EXPECT_EQ(t1.FieldByName("EXDS").AsDateTime(), NewYear(1) - 4);
  EXPECT_EQ(t1.FieldByName("EXDMT").AsDateTime(), NewYear(2) - 31);
  EXPECT_EQ(CatalogRows(window.tabean), std::vector<std::string>{"9771210107001|Tvaroh měkký|Mléčné"});
}

// The grid starts filtered on the first record's subcategory; a delivery filed under another
// one leaves the view when posted, and the edits then show the record that stays.
TEST_F(TStockInTest, DeliveryLeavingTheViewPutsItsOwnProductIntoTheCatalog) {
  // Seeded fields follow the grid's column order: EAN, Název, DS, DMT, Poslední příjem, EXDS,
  // EXDMT, Dodavatel, Číslo_faktury, Podkategorie, Počet Ks.
  SeedReceipts({{"111", "Jogurt", "10.06.2013", "20.06.2013", "01.06.2013", "", "", "", "", "Mléčné", "1"}});
  SeedCatalog("Registrační číslo", {{"111", "Jogurt", "Mléčné"}});
  WriteFile("podkat.prf", "Mléčné\r\nPečivo\r\n");
  Tfrm_lhutnik& window = Open();
  // The filter comes from the first record's subcategory, "Mléčné".
  ASSERT_TRUE(window.T1.Filtered());
  EnterDelivery(QStringLiteral("555"), QStringLiteral("Rohlík"), QStringLiteral("Pečivo"));
  Click(window.sBitBtn2);

  EXPECT_TRUE(Errors().empty()) << Errors()[0].toStdString();
  // The new "Pečivo" record is filtered out, so only the seeded record remains visible.
  EXPECT_EQ(Shown("EAN"), std::vector<std::string>{"111"});
  // "555" is not a valid EAN, so it joins the seeded record in the registration-number catalog,
  // not in tabean.
  EXPECT_EQ(CatalogRows(window.tabreg), (std::vector<std::string>{"111|Jogurt|Mléčné", "555|Rohlík|Pečivo"}));
  EXPECT_EQ(window.tabean.RecordCount(), 0);
}

TEST_F(TStockInTest, SecondDeliveryOfACodeRewritesItsCatalogRecord) {
  Tfrm_lhutnik& window = Open();
  EnterDelivery(QStringLiteral("12345"), QStringLiteral("Šunka"), QStringLiteral("Uzeniny"));
  Click(window.sBitBtn2);
  EnterDelivery(QStringLiteral("12345"), QStringLiteral("Šunka výběrová"), QStringLiteral("Maso"));
  Click(window.sBitBtn2);

  // Both deliveries are kept as receipts, while the catalog holds one record per code.
  EXPECT_EQ(Shown("EAN"), (std::vector<std::string>{"12345", "12345"}));
  EXPECT_EQ(window.tabean.RecordCount(), 0);
  ASSERT_EQ(window.tabreg.RecordCount(), 1);
  window.tabreg.First();
  // The catalog record takes the name and subcategory of the latest delivery.
  EXPECT_EQ(window.tabreg.FieldByName("Název").AsString(), "Šunka výběrová");
  EXPECT_EQ(window.tabreg.FieldByName("Podkategorie").AsString(), "Maso");
}

TEST_F(TStockInTest, MissingInputNamesTheEmptyFieldAndWritesNothing) {
  Tfrm_lhutnik& window = Open();
  EnterDelivery(QStringLiteral("9771210107001"), QStringLiteral("Tvaroh"), QString());
  // Clears the messages from opening, so the one counted message is the missing-field list.
  Boxes.Messages.clear();
  Click(window.sBitBtn2);
  ASSERT_EQ(Messages().size(), 1u);
  EXPECT_EQ(Messages()[0],
            QStringLiteral("Nejsou vyplněna všechna potřebná pole. Zkontrolujte následující:\rPodkategorie"));
  // The record stays in insert mode so the user can complete it, and nothing reaches the catalog.
  EXPECT_EQ(window.T1.State(), dsInsert);
  EXPECT_EQ(window.tabean.RecordCount(), 0);
}

TEST_F(TStockInTest, StockInWhileBrowsingReachesTheErrorDialog) {
  SeedReceipts({{"111", "Jogurt", "", "", "", "", "", "", "", "", "1"}});
  Tfrm_lhutnik& window = Open();
  // Unfiltered, so the seeded record is the current one while T1 is in browse mode.
  window.T1.SetFiltered(false);
  window.podkat->setEditText(QStringLiteral("Mléčné"));
  window.sBitBtn2->setEnabled(true);  // as it is for up to half a second after a post
  Click(window.sBitBtn2);
  ASSERT_EQ(Errors().size(), 1u);
  // Posting while T1 is only browsing raises a dataset exception, which is shown in the error
  // dialog.
  EXPECT_TRUE(Errors()[0].contains(QStringLiteral("Dataset not in edit or insert mode"))) << Errors()[0].toStdString();
  // The typed subcategory was never written to the record.
  EXPECT_EQ(Shown("Podkategorie"), std::vector<std::string>{""});
}

TEST_F(TStockInTest, CodeIsClassifiedByItsCheckDigit) {
  Tfrm_lhutnik& window = Open();
  Click(window.sBitBtn1);
  const struct {
    const char* Code;
    bool Ean;
  } cases[] = {{"9771210107001", true},  {"9771210107002", false}, {"977121010700", false},
               {"97712101070011", false}, {"", false}};
  for (const auto& c : cases) {
    Type(window.ed_id_produktu, QString::fromLatin1(c.Code));
    // Typing an empty string leaves the previous code in the edit, so an empty case has to be
    // cleared explicitly.
    if (!*c.Code) window.ed_id_produktu->clear();
    EXPECT_EQ(Tfrm_lhutnik::IsEanCode(QString::fromLatin1(c.Code)), c.Ean) << c.Code;
    EXPECT_EQ(window.sRadioButton1->isChecked(), c.Ean) << c.Code;
    EXPECT_EQ(window.sRadioButton2->isChecked(), !c.Ean) << c.Code;
    // Green text marks a valid EAN, red marks anything else.
    EXPECT_EQ(window.ed_id_produktu->palette().color(QPalette::Text), c.Ean ? QColor(0, 128, 0) : QColor(255, 0, 0))
        << c.Code;
  }
  EXPECT_FALSE(window.InstallLabel1->Done(0));
  EXPECT_FALSE(window.sBitBtn2->isEnabled());
}

TEST_F(TStockInTest, ACodeEqualToACatalogCodeOffersItsProduct) {
  SeedCatalog("Registrační číslo", {{"12345", "Šunka výběrová", "Uzeniny"}});
  SeedCatalog("EAN", {{"9771210107001", "Tvaroh", "Mléčné"}});
  Tfrm_lhutnik& window = Open();
  Click(window.sBitBtn1);
  Type(window.ed_id_produktu, QStringLiteral("1"));
  // "1" is only a prefix of "12345"; the lookup needs the whole code, so nothing is completed or
  // filled in.
  EXPECT_EQ(window.ed_id_produktu->text(), QStringLiteral("1"));
  EXPECT_EQ(window.ed_nazev_produktu->text(), QString());
  Type(window.ed_id_produktu, QStringLiteral("12345"));
  EXPECT_EQ(window.ed_nazev_produktu->text(), QStringLiteral("Šunka výběrová"));
  EXPECT_EQ(window.podkat->currentText(), QStringLiteral("Uzeniny"));
  EXPECT_TRUE(window.InstallLabel1->Done(0));
  EXPECT_TRUE(window.InstallLabel1->Done(2));

  // A whole EAN is looked up in the EAN table.
  Type(window.ed_id_produktu, QStringLiteral("9771210107001"));
  EXPECT_EQ(window.ed_nazev_produktu->text(), QStringLiteral("Tvaroh"));
}

TEST_F(TStockInTest, PastAndFutureDatesAreReplacedByTodayWhileEntering) {
  SeedReceipts({{"111", "Jogurt", "15.02.2013", "20.03.2013", "01.02.2013"}});
  Tfrm_lhutnik& window = Open();
  window.T1.SetFiltered(false);
  // Only the missing-subcategory-file message appears, because past dates are not checked while
  // browsing.
  EXPECT_EQ(Messages().size(), 1u) << "old dates of a record shown while browsing are no error";
  EXPECT_EQ(window.sDBDateEdit1->text(), QStringLiteral("15.02.2013"));

  Click(window.sBitBtn1);
  for (TDBDateEdit* edit : {window.sDBDateEdit1, window.sDBDateEdit2, window.sDBDateEdit3})
    EXPECT_EQ(edit->text(), QStringLiteral("01.06.2013")) << "an empty date shows today";
  Boxes.Messages.clear();
  // 31.05.2013 is one day before today, so it counts as expired and is replaced by today.
  TypeDate(window.sDBDateEdit1, QStringLiteral("31052013"));
  EXPECT_EQ(Messages(), std::vector<QString>{QStringLiteral("Opravdu chcete naskladnit prošlé zboží ???")});
  EXPECT_EQ(window.sDBDateEdit1->text(), QStringLiteral("01.06.2013"));
  // Abandons the insert, so sBitBtn5 can start editing the seeded record.
  window.T1.Cancel();

  Click(window.sBitBtn5);
  ASSERT_EQ(window.T1.State(), dsEdit);
  Boxes.Messages.clear();
  // 02.06.2013 is one day after today, so as a receipt date it is in the future; the check applies
  // when editing as well.
  TypeDate(window.sDBDateEdit3, QStringLiteral("02062013"));
  EXPECT_EQ(Messages(), std::vector<QString>{
                            QStringLiteral("Opravdu máte stroj času a dokážete naskladnit zboží z budoucnosti ???")});
  EXPECT_EQ(window.sDBDateEdit3->text(), QStringLiteral("01.06.2013"));
}

// A delivery without a best-before date keeps none when it is edited: today shows only in an
// empty date edit of a new record (or while browsing), never becomes a date the delivery had not.
TEST_F(TStockInTest, EditingLeavesADateTheDeliveryHasNotEmpty) {
  SeedReceipts({{"111", "Jogurt", "10.06.2013", "", "", "06.06.2013", "", "", "", "Mléčné", "1"}});
  Tfrm_lhutnik& window = Open();
  window.T1.SetFiltered(false);
  Click(window.sBitBtn5);
  ASSERT_EQ(window.T1.State(), dsEdit);
  // Unlike in a new record, empty dates stay empty in edit mode.
  EXPECT_TRUE(window.sDBDateEdit2->IsEmpty()) << window.sDBDateEdit2->text().toStdString();
  EXPECT_TRUE(window.sDBDateEdit3->IsEmpty()) << window.sDBDateEdit3->text().toStdString();
  Type(window.sDBEdit2, QStringLiteral("12"));
  window.podkat->setEditText(QStringLiteral("Mléčné"));
  Click(window.sBitBtn2);
  ASSERT_EQ(window.T1.State(), dsBrowse);
  EXPECT_EQ(Shown("Počet Ks"), std::vector<std::string>{"12"});
  // Without a DMT no EXDMT is derived, and the receipt date is not filled in either; DS keeps its
  // seeded value.
  for (const char* field : {"DMT", "EXDMT", "Poslední příjem"})
    EXPECT_TRUE(window.T1.FieldByName(field).IsNull()) << field;
  EXPECT_EQ(window.T1.FieldByName("DS").AsDateTime(), EncodeDate(2013, 6, 10));
}

TEST_F(TStockInTest, EditingAndDeletingWorkOnTheCurrentRecord) {
  SeedReceipts({{"111", "Jogurt", "10.06.2013", "20.06.2013", "01.06.2013", "", "", "", "", "Mléčné", "1"},
                {"222", "Máslo", "10.06.2013", "20.06.2013", "01.06.2013", "", "", "", "", "Mléčné", "2"}});
  Tfrm_lhutnik& window = Open();
  window.T1.SetFiltered(false);
  Click(window.sBitBtn5);
  // Edit mode disables "Upravit" until the record is posted or cancelled.
  EXPECT_FALSE(window.sBitBtn5->isEnabled());
  Type(window.sDBEdit2, QStringLiteral("12"));
  window.podkat->setEditText(QStringLiteral("Mléčné"));
  Click(window.sBitBtn2);
  // Only the current first record has changed.
  EXPECT_EQ(Shown("Počet Ks"), (std::vector<std::string>{"12", "2"}));

  window.T1.First();
  // Queues the answer to the delete confirmation.
  Boxes.Answers = {mbYes};
  Click(window.sBitBtn3);
  EXPECT_EQ(Shown("Název"), std::vector<std::string>{"Máslo"});
}

}  // namespace
