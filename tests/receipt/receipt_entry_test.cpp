// The entry panel as a worker meets it, with the real clock: codes stay as typed, an edit keeps
// the delivery's subcategory and warning dates and can be cancelled, deleting and closing ask
// first, dates are read as a person writes them, and the messages are Czech and say what to do.

#include "ReceiptWindowFixture.h"
#include "platform/locale/DateTimeText.h"

namespace {

class TEntryTest : public TReceiptWindowTest {
 protected:
  void SetUp() override {
    TReceiptWindowTest::SetUp();
    SetLhutnikToday(nullptr);
  }

  // dd.mm.yyyy of the day Days after today.
  static std::string DayText(int days) { return FilterDate(Date() + days); }
  static std::string FilterDate(TDateTime date) {
    int year = 0, month = 0, day = 0;
    DecodeDate(date, year, month, day);
    char text[16];
    std::snprintf(text, sizeof text, "%02d.%02d.%04d", day, month, year);
    return text;
  }
  static TDateTime DateOf(TKDBTable& table, const char* field) { return table.FieldByName(field).AsDateTime(); }

  // Types a code key by key, as a worker at the keyboard does.
  void TypeKeys(QLineEdit* edit, const QString& text) {
    FocusWidget(edit);
    for (const QChar c : text) TypeText(edit, QString(c));
  }
  void FillDelivery(Tfrm_lhutnik& window) {
    Type(window.ed_id_produktu, QStringLiteral("8590001000011"));
    Type(window.ed_nazev_produktu, QStringLiteral("Jogurt bílý"));
    Type(window.sDBEdit2, QStringLiteral("6"));
    Type(window.podkat->lineEdit(), QStringLiteral("Mléčné výrobky"));
  }
  // The deliveries as "EAN|Název|Podkategorie|Počet Ks", unfiltered.
  std::vector<std::string> Deliveries() {
    TKDBTable& table = Window->T1;
    table.SetFiltered(false);
    std::vector<std::string> rows;
    for (table.First(); !table.Eof(); table.Next())
      rows.push_back(table.FieldByName("EAN").AsString() + "|" + table.FieldByName("Název").AsString() + "|" +
                     table.FieldByName("Podkategorie").AsString() + "|" + table.FieldByName("Počet Ks").AsString());
    return rows;
  }
};

TEST_F(TEntryTest, ANewEntryStartsEmptyAndTheCodeStaysAsTyped) {
  SeedCatalog("Registrační číslo", {{"12345", "Rohlík", "Pečivo"}, {"4006381333932", "Pastelky", "Papír"}});
  SeedCatalog("EAN", {{"4006381333931", "Tužka", "Papír"}});
  Tfrm_lhutnik& window = Open();
  Click(window.sBitBtn1);
  EXPECT_EQ(window.ed_id_produktu->text(), QString());
  EXPECT_EQ(window.ed_nazev_produktu->text(), QString());

  // Every prefix of the EAN is a registration number by its form; none is completed from the
  // registration catalog, where a longer code begins with it.
  TypeKeys(window.ed_id_produktu, QStringLiteral("4006381333931"));
  EXPECT_EQ(window.ed_id_produktu->text(), QStringLiteral("4006381333931"));
  EXPECT_TRUE(window.sRadioButton1->isChecked());
  EXPECT_EQ(window.ed_nazev_produktu->text(), QStringLiteral("Tužka"));
  EXPECT_EQ(window.podkat->currentText(), QStringLiteral("Papír"));

  // Cleared, the field stays empty; a code equal to a catalog code offers its product.
  window.ed_id_produktu->clear();
  EXPECT_EQ(window.ed_id_produktu->text(), QString());
  TypeKeys(window.ed_id_produktu, QStringLiteral("123"));
  EXPECT_EQ(window.ed_id_produktu->text(), QStringLiteral("123"));
  TypeKeys(window.ed_id_produktu, QStringLiteral("45"));
  EXPECT_EQ(window.ed_id_produktu->text(), QStringLiteral("12345"));
  EXPECT_EQ(window.ed_nazev_produktu->text(), QStringLiteral("Rohlík"));

  Type(window.ed_id_produktu, QStringLiteral("4006381333931"));
  Type(window.sDBEdit2, QStringLiteral("3"));
  Click(window.sBitBtn2);
  EXPECT_TRUE(Errors().empty()) << Errors()[0].toStdString();
  EXPECT_EQ(Deliveries(), std::vector<std::string>{"4006381333931|Tužka|Papír|3"});
  EXPECT_EQ(window.tabreg.RecordCount(), 2);

  // A code that begins another catalog code is a product of its own there.
  Click(window.sBitBtn1);
  Type(window.ed_id_produktu, QStringLiteral("123"));
  Type(window.ed_nazev_produktu, QStringLiteral("Rohlík malý"));
  Type(window.sDBEdit2, QStringLiteral("10"));
  Click(window.sBitBtn2);
  EXPECT_TRUE(Errors().empty()) << Errors()[0].toStdString();
  std::vector<std::string> catalog;
  for (window.tabreg.First(); !window.tabreg.Eof(); window.tabreg.Next())
    catalog.push_back(window.tabreg.FieldByName("EAN").AsString() + "|" + window.tabreg.FieldByName("Název").AsString());
  std::ranges::sort(catalog);
  EXPECT_EQ(catalog, (std::vector<std::string>{"12345|Rohlík", "123|Rohlík malý", "4006381333932|Pastelky"}));
}

TEST_F(TEntryTest, AnEditKeepsTheDeliverysSubcategoryAndWarningDatesUntilTheirSourcesChange) {
  WriteFile("podkat.prf", "Pečivo\r\nMléčné výrobky\r\n");
  const std::string ds = DayText(30), dmt = DayText(90);
  SeedReceipts({{"8590001000011", "Jogurt bílý", ds, dmt, DayText(0), DayText(23), DayText(50), "", "",
                 "Mléčné výrobky", "6"}});
  SeedCatalog("EAN", {{"8590001000011", "Jogurt bílý", "Mléčné výrobky"}});
  Tfrm_lhutnik& window = Open();
  window.podkat->setCurrentIndex(0);
  ASSERT_EQ(window.podkat->currentText(), QStringLiteral("Pečivo"));

  Click(window.sBitBtn5);
  ASSERT_EQ(window.T1.State(), dsEdit);
  EXPECT_EQ(window.podkat->currentText(), QStringLiteral("Mléčné výrobky"));
  EXPECT_EQ(window.sSpinEdit1->value(), 7);
  EXPECT_EQ(window.sSpinEdit2->value(), 40);
  Type(window.sDBEdit2, QStringLiteral("8"));
  Click(window.sBitBtn2);
  EXPECT_TRUE(Errors().empty()) << Errors()[0].toStdString();
  EXPECT_EQ(Deliveries(), std::vector<std::string>{"8590001000011|Jogurt bílý|Mléčné výrobky|8"});
  TKDBTable& t1 = window.T1;
  t1.First();
  EXPECT_EQ(FilterDate(DateOf(t1, "EXDS")), DayText(23));
  EXPECT_EQ(FilterDate(DateOf(t1, "EXDMT")), DayText(50));
  window.tabean.First();
  EXPECT_EQ(window.tabean.FieldByName("Podkategorie").AsString(), "Mléčné výrobky");
  // The boxes show again what they showed before the edit.
  EXPECT_EQ(window.sSpinEdit1->value(), 4);
  EXPECT_EQ(window.sSpinEdit2->value(), 31);

  // A changed lead-day box moves its warning date only.
  Click(window.sBitBtn5);
  ASSERT_EQ(window.T1.State(), dsEdit);
  Type(window.sSpinEdit1->findChild<QLineEdit*>(), QStringLiteral("10"));
  Click(window.sBitBtn2);
  t1.First();
  EXPECT_EQ(FilterDate(DateOf(t1, "EXDS")), DayText(20));
  EXPECT_EQ(FilterDate(DateOf(t1, "EXDMT")), DayText(50));
  // So does a changed date.
  Click(window.sBitBtn5);
  Type(window.sDBDateEdit2, QString::fromStdString(DayText(100)).remove(QChar('.')));
  Click(window.sBitBtn2);
  t1.First();
  EXPECT_EQ(FilterDate(DateOf(t1, "EXDS")), DayText(20));
  EXPECT_EQ(FilterDate(DateOf(t1, "EXDMT")), DayText(60));
  // An edit that a search ends is posted with its warning dates brought up to date as well.
  Click(window.sBitBtn5);
  Type(window.sSpinEdit2->findChild<QLineEdit*>(), QStringLiteral("50"));
  Type(window.sDBEdit2, QStringLiteral("9"));
  Type(window.sEdit1, QStringLiteral("F"));
  window.sEdit1->clear();
  EXPECT_EQ(window.T1.State(), dsBrowse);
  EXPECT_EQ(Deliveries(), std::vector<std::string>{"8590001000011|Jogurt bílý|Mléčné výrobky|9"});
  t1.First();
  EXPECT_EQ(FilterDate(DateOf(t1, "EXDMT")), DayText(50));
  EXPECT_TRUE(Errors().empty()) << Errors()[0].toStdString();
}

TEST_F(TEntryTest, EscCancelsAnEditAndDeletingAsksFirst) {
  SeedReceipts({{"111", "Jogurt", DayText(30), DayText(60), DayText(0)}, {"222", "Máslo", DayText(30)}});
  Tfrm_lhutnik& window = Open();
  window.T1.SetFiltered(false);
  Click(window.sBitBtn5);
  Type(window.ed_nazev_produktu, QStringLiteral("Kefír"));
  FocusWidget(window.grid);
  PressKey(window.grid, Qt::Key_Escape);
  EXPECT_EQ(window.T1.State(), dsBrowse);
  EXPECT_EQ(window.lbRezim->text(), QStringLiteral("režim procházení"));
  EXPECT_EQ(Shown("Název"), (std::vector<std::string>{"Jogurt", "Máslo"}));

  // "Odstranit z databáze" during an edit asks; "Ne" leaves the delivery and the edit.
  window.T1.First();
  Click(window.sBitBtn5);
  Boxes.Answers = {mbNo};
  Click(window.sBitBtn3);
  const QString question = QStringLiteral("Opravdu odstranit dodávku Jogurt (111) přijatou %1?")
                               .arg(QString::fromStdString(FormatDateTime("d.m.yyyy", Date())));
  EXPECT_EQ(Boxes.Texts(TRecordingMessageBoxes::mkQuestion), std::vector<QString>{question});
  EXPECT_EQ(window.T1.State(), dsEdit);
  Boxes.Answers = {mbYes};
  Click(window.sBitBtn3);
  EXPECT_EQ(Shown("Název"), std::vector<std::string>{"Máslo"});

  // Esc in browsing asks the same.
  Boxes.Answers = {mbNo};
  FocusWidget(window.grid);
  PressKey(window.grid, Qt::Key_Escape);
  EXPECT_EQ(Shown("Název"), std::vector<std::string>{"Máslo"});
  Boxes.Answers = {mbYes};
  PressKey(window.grid, Qt::Key_Escape);
  EXPECT_TRUE(Shown("Název").empty());
  EXPECT_TRUE(Errors().empty()) << Errors()[0].toStdString();
}

TEST_F(TEntryTest, ClosingWithANewEntryAsksWhetherToStockItIn) {
  struct TCase {
    TMsgDlgButton Answer;
    bool Closes;
    std::vector<std::string> Stored;
  };
  for (const TCase& c : {TCase{mbCancel, false, {}}, TCase{mbNo, true, {}},
                         TCase{mbYes, true, {"8590001000011|Jogurt bílý|Mléčné výrobky|6"}}}) {
    SCOPED_TRACE(c.Answer);
    Tfrm_lhutnik& window = Open();
    Click(window.sBitBtn1);
    FillDelivery(window);
    Boxes.Messages.clear();
    Boxes.Answers = {c.Answer};
    window.close();
    EXPECT_EQ(Boxes.Texts(TRecordingMessageBoxes::mkQuestion),
              std::vector<QString>{QStringLiteral("Nová dodávka ještě není naskladněná. Naskladnit ji před zavřením okna?")});
    EXPECT_EQ(Window.isNull() || !Window->isVisible(), c.Closes);
    if (!c.Closes) window.T1.Cancel();
    delete Window.data();
    EXPECT_EQ(ReceiptTableRowCount(ReceiptFile(), "příjem"), static_cast<int64_t>(c.Stored.size()));
  }
}

// Typed key by key through the date edit's mask, which leaves blanks where a digit is missing.
TEST_F(TEntryTest, DatesAreReadAsAPersonWritesThem) {
  int year = 0, month = 0, day = 0;
  DecodeDate(Date(), year, month, day);
  const QString yy = QString::number((year + 1) % 100).rightJustified(2, QChar('0'));
  const QString yyyy = QString::number(year + 1);
  Tfrm_lhutnik& window = Open();
  Click(window.sBitBtn1);
  for (const QString& typed : {"1.1." + yyyy, "1.1." + yy, "0101" + yy}) {
    SCOPED_TRACE(typed.toStdString());
    FocusWidget(window.sDBDateEdit1);
    window.sDBDateEdit1->selectAll();
    TypeText(window.sDBDateEdit1, typed);
    FocusWidget(window.db_firma);
    EXPECT_EQ(window.sDBDateEdit1->text(), "01.01." + yyyy);
    EXPECT_EQ(window.T1.FieldByName("DS").AsDateTime(), EncodeDate(year + 1, 1, 1));
  }
  EXPECT_TRUE(Errors().empty()) << Errors()[0].toStdString();

  FocusWidget(window.sDBDateEdit1);
  window.sDBDateEdit1->selectAll();
  TypeText(window.sDBDateEdit1, QStringLiteral("31.2.") + yyyy);
  FocusWidget(window.db_firma);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_EQ(Errors()[0], QStringLiteral("„31.2 .%1“ není datum. Zadejte ho ve tvaru den.měsíc.rok, například 1.6.2027, "
                                        "1.6.27 nebo 010627.")
                             .arg(yyyy));
}

TEST_F(TEntryTest, TheMissingFieldsMessageNamesTheEmptyOnes) {
  const QString head = QStringLiteral("Nejsou vyplněna všechna potřebná pole. Zkontrolujte následující:");
  struct TCase {
    QLineEdit* (*Emptied)(Tfrm_lhutnik&);
    QString Lines;
  };
  const std::vector<TCase> cases = {
      {[](Tfrm_lhutnik& w) -> QLineEdit* { return w.sDBEdit2; }, QStringLiteral("\rPřijato Ks")},
      {[](Tfrm_lhutnik& w) -> QLineEdit* { return w.podkat->lineEdit(); }, QStringLiteral("\rPodkategorie")},
      {[](Tfrm_lhutnik& w) -> QLineEdit* { return w.ed_nazev_produktu; }, QStringLiteral("\rNázev produktu")},
  };
  Tfrm_lhutnik& window = Open();
  for (const TCase& c : cases) {
    Click(window.sBitBtn1);
    FillDelivery(window);
    c.Emptied(window)->clear();
    Boxes.Messages.clear();
    QTRY_VERIFY_WITH_TIMEOUT(window.sBitBtn2->isEnabled(), 700);  // an empty name disables it until the tick
    Click(window.sBitBtn2);
    EXPECT_EQ(Messages(), std::vector<QString>{head + c.Lines});
    EXPECT_EQ(window.T1.State(), dsInsert);
    window.T1.Cancel();
  }
  Click(window.sBitBtn1);
  window.podkat->lineEdit()->clear();
  Boxes.Messages.clear();
  QTRY_VERIFY_WITH_TIMEOUT(window.sBitBtn2->isEnabled(), 700);
  Click(window.sBitBtn2);
  EXPECT_EQ(Messages(), std::vector<QString>{head + QStringLiteral("\rPodkategorie\rEAN nebo Registrační číslo"
                                                                   "\rNázev produktu\rPřijato Ks")});
}

TEST_F(TEntryTest, EnterInASearchBoxOnlySearches) {
  SeedReceipts({{"111", "Jogurt", DayText(30), "", "", "", "", "", "F-1"}, {"222", "Máslo", DayText(30)}});
  Tfrm_lhutnik& window = Open();
  Click(window.sBitBtn1);
  Type(window.sEdit1, QStringLiteral("F-1"));
  PressKey(window.sEdit1, Qt::Key_Return);
  EXPECT_TRUE(Errors().empty()) << Errors()[0].toStdString();
  EXPECT_EQ(window.T1.State(), dsBrowse);
  EXPECT_FALSE(window.sBitBtn2->isEnabled());
  EXPECT_EQ(Shown("Název"), std::vector<std::string>{"Jogurt"});
}

TEST_F(TEntryTest, AWindowWithoutItsReceiptFileSaysSoInCzech) {
  std::filesystem::remove(ReceiptFile());
  Tfrm_lhutnik& window = Open();
  Boxes.Messages.clear();
  Click(window.sBitBtn1);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(Errors()[0].startsWith(QStringLiteral("Soubor s dodávkami není otevřený"))) << Errors()[0].toStdString();
  EXPECT_TRUE(Errors()[0].contains(QStringLiteral("Podrobnosti: Cannot perform this operation on a closed dataset")));
}

// A name at the field's size: the letter that no longer fits stops the typing, one-byte
// letters after it included, and a text put in at once is cut at a letter.
TEST_F(TEntryTest, ATextIsCutAtALetterAndTypingStopsWhenTheFieldIsFull) {
  Tfrm_lhutnik& window = Open();
  Click(window.sBitBtn1);
  const QString fill(197, QChar('a'));  // the field holds 200 bytes
  window.ed_nazev_produktu->setText(fill);
  FocusWidget(window.ed_nazev_produktu);
  window.ed_nazev_produktu->end(false);
  TypeText(window.ed_nazev_produktu, QStringLiteral("úpěl"));
  EXPECT_EQ(window.ed_nazev_produktu->text(), fill + QStringLiteral("úp"));
  EXPECT_TRUE(window.ed_nazev_produktu->toolTip().contains(QStringLiteral("200 bajtů")))
      << window.ed_nazev_produktu->toolTip().toStdString();
  // Deleting a letter lets the typing go on.
  PressKey(window.ed_nazev_produktu, Qt::Key_Backspace);
  TypeText(window.ed_nazev_produktu, QStringLiteral("l"));
  EXPECT_EQ(window.ed_nazev_produktu->text(), fill + QStringLiteral("úl"));

  // "ě" written as "e" and a combining caron is one letter of three bytes.
  for (const QString& tail : {QStringLiteral("eě"), QStringLiteral("ee\u030C")}) {
    window.ed_nazev_produktu->setText(QString(198, QChar('b')) + tail);
    EXPECT_EQ(window.ed_nazev_produktu->text(), QString(198, QChar('b')) + QStringLiteral("e"));
  }
  Type(window.sDBEdit2, QStringLiteral("1"));
  Type(window.ed_id_produktu, QStringLiteral("111"));
  Type(window.podkat->lineEdit(), QStringLiteral("Pečivo"));
  Click(window.sBitBtn2);
  window.T1.SetFiltered(false);
  window.T1.First();
  EXPECT_EQ(window.T1.FieldByName("Název").AsString(), std::string(198, 'b') + "e");
}

}  // namespace
