// The components of the receipt window and their layout: a left panel 195 pixels wide
// (subcategories, their buttons, the barcode picture), and on the right, from the top, the
// entry panel, the search panel and the grid, which takes the remaining height.

#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "platform/ui/FieldTextValidator.h"
#include "receipt/ReceiptLayout.h"
#include "receipt/un_lhutnik.h"

namespace {

// Sets the widget's object name and returns the same pointer, so a control can be created, named
// and assigned in one expression.
template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

// The buddy link lets Qt's label shortcut move focus to the control whenever the label text
// carries a mnemonic.
QLabel* BoundLabel(const QString& text, QWidget* control) {
  auto* label = new QLabel(text);
  label->setBuddy(control);
  return label;
}

// A control with its bound label above it.
QWidget* Labelled(const QString& text, QWidget* control) {
  // Zero margins and 1 pixel of spacing keep the label tight above its control, so each pair fills
  // one layout cell like a single widget.
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(1);
  layout->addWidget(BoundLabel(text, control));
  layout->addWidget(control);
  return box;
}

// Binds the edit to the named field of the data source. Every entry edit here uses ds1, so it
// follows T1's current record.
TDBEdit* DataEdit(const char* name, TDataSource* source, const char* field) {
  auto* edit = Named(new TDBEdit, name);
  edit->SetDataSource(source);
  edit->SetDataField(field);
  return edit;
}

// Same binding as DataEdit, plus the title of the date picker dialog.
TDBDateEdit* DataDateEdit(const char* name, TDataSource* source, const char* field) {
  auto* edit = Named(new TDBDateEdit, name);
  edit->SetDataSource(source);
  edit->SetDataField(field);
  edit->SetDialogTitle(QStringLiteral("Vyberte datum"));
  return edit;
}

// The minimum is 3, the same value LeadDays in the editing code falls back to for an unreadable
// text. For example, ("sSpinEdit1", 1000, 4) gives a range of 3 to 1000 that starts at 4.
TSpinEdit* LeadDaysEdit(const char* name, int maximum, int value) {
  auto* edit = Named(new TSpinEdit, name);
  edit->setRange(3, maximum);
  edit->setValue(value);
  return edit;
}

// A radio button the user cannot change: only the window selects it.
QRadioButton* ReadOnlyRadio(const char* name, const QString& text) {
  // Mouse clicks pass through the button and it never takes keyboard focus, so only setChecked
  // calls such as the one in ed_id_produktuChange change it.
  auto* button = Named(new QRadioButton(text), name);
  button->setAttribute(Qt::WA_TransparentForMouseEvents);
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

}  // namespace

// The #frm_lhutnik selector styles only the widget with that object name. The QPushButton:disabled
// rule greys out the buttons that SetModeButtons disables.
QString ReceiptStyleSheet() {
  return QStringLiteral(
      "QWidget#frm_lhutnik { background: #d9dcdf; font-family: Tahoma; font-size: 11px; }"
      "QGroupBox { font-weight: bold; border: 1px solid #a7abb0; border-radius: 3px; margin-top: 8px;"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #eef0f2, stop:1 #d4d7da); }"
      "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 3px; }"
      "QPushButton { border: 1px solid #8d9297; border-radius: 3px; padding: 3px 8px;"
      " background: qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #fbfbfb, stop:1 #c9cdd1); }"
      "QPushButton:disabled { color: #8a8a8a; }"
      "QPushButton:pressed { background: #b9bec3; }");
}

// Order matters here. CreateGrid must run before grid is added, because it assigns grid.
// SetTabOrder and TDialogKeys come last because they use widgets that the panel builders create.
void Tfrm_lhutnik::CreateComponents() {
  BARScan.setObjectName(QStringLiteral("BARScan"));
  Timer1.setObjectName(QStringLiteral("Timer1"));
  // A 500 ms interval paces Timer1Timer's mode indicator. This code sets the interval but does not
  // start the timer.
  Timer1.setInterval(500);

  // Passing this makes the horizontal layout the window's own layout.
  auto* top = new QHBoxLayout(this);
  // The window takes the size of the screen, also of a screen smaller than its controls want.
  top->setSizeConstraint(QLayout::SetNoConstraint);
  top->setContentsMargins(4, 4, 4, 4);
  top->addWidget(CreateLeftPanel());
  auto* right = new QVBoxLayout;
  right->addWidget(CreateEntryPanel());
  right->addWidget(CreateSearchPanel());
  CreateGrid();
  // Stretch 1 gives the grid all the height left over after the entry panel, the search panel and
  // the expiry bar.
  right->addWidget(grid, 1);
  right->addLayout(CreateExpiryBar());
  // The left panel has a fixed width, so the right column's stretch of 1 hands it all the
  // remaining width.
  top->addLayout(right, 1);
  SetTabOrder();

  FDialogKeys = new TDialogKeys(this);
  // Takes sBitBtn2 ("Naskladnit") and sBitBtn5 ("Upravit"). Both must already exist, which
  // CreateEntryPanel ensures.
  FDialogKeys->SetDefaultButtons({sBitBtn2, sBitBtn5});
}

QWidget* Tfrm_lhutnik::CreateLeftPanel() {
  auto* panel = Named(new QWidget, "pnlLeft");
  // The fixed width is 195 pixels, so the subcategory list and barcode never widen as the window
  // grows.
  panel->setFixedWidth(195);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(0, 0, 0, 0);

  // Shows the subcategory the grid is filtered on. dbPodkatChange and list_tableClick set its
  // text.
  lbPodkategorie = Named(new QLabel, "lbPodkategorie");
  lbPodkategorie->setStyleSheet(QStringLiteral("font-weight: bold;"));
  layout->addWidget(lbPodkategorie);
  list_table = Named(new QListWidget, "list_table");
  // With CustomContextMenu, a right click emits customContextMenuRequested instead of showing Qt's
  // default menu.
  list_table->setContextMenuPolicy(Qt::CustomContextMenu);
  layout->addWidget(Labelled(QStringLiteral("Podkategorie"), list_table), 1);

  btnAddPodkat = Named(new QPushButton(QStringLiteral("Přidat podkategorii")), "btnAddPodkat");
  btnCutPodkat = Named(new QPushButton(QStringLiteral("Odstranit podkategorii")), "btnCutPodkat");
  layout->addWidget(btnAddPodkat);
  layout->addWidget(btnCutPodkat);
  pm = Named(new QMenu(this), "pm");
  Pidatpodkategorii1 = Named(pm->addAction(QStringLiteral("Přidat podkategorii")), "Pidatpodkategorii1");
  Odstranitpodkategorii1 = Named(pm->addAction(QStringLiteral("Odstranit podkategorii")), "Odstranitpodkategorii1");

  // The barcode picture is bound to the EAN field, so it follows the current record.
  psDBBarcode1 = Named(new TDBBarcodePicture, "psDBBarcode1");
  psDBBarcode1->SetDataSource(&ds1);
  psDBBarcode1->SetDataField("EAN");
  layout->addWidget(new QLabel(QStringLiteral("Originál EAN produktu")));
  layout->addWidget(psDBBarcode1);
  auto* picture = Named(new QLabel(QStringLiteral("Lhůtník")), "imgLogo");
  picture->setAlignment(Qt::AlignCenter);
  picture->setStyleSheet(QStringLiteral("font-size: 22px; font-weight: bold; color: #6b7178;"));
  layout->addWidget(picture);
  return panel;
}

QWidget* Tfrm_lhutnik::CreateEntryPanel() {
  auto* panel = Named(new QGroupBox(QStringLiteral("Příjem zboží:")), "gbPrijem");
  auto* layout = new QGridLayout(panel);

  // The code field is bound to EAN. Its change handler sorts the text into an EAN-13 code or a
  // registration number and checks one of the two radios.
  ed_id_produktu = DataEdit("ed_id_produktu", &ds1, "EAN");
  sRadioButton1 = ReadOnlyRadio("sRadioButton1", QStringLiteral("EAN"));
  sRadioButton2 = ReadOnlyRadio("sRadioButton2", QStringLiteral("Reg. číslo"));
  // The EAN radio starts checked. Both radios share the parent widget kind, so Qt's
  // auto-exclusivity keeps exactly one checked.
  sRadioButton1->setChecked(true);
  sDBEdit1 = DataEdit("sDBEdit1", &ds1, "Číslo_faktury");
  ed_nazev_produktu = DataEdit("ed_nazev_produktu", &ds1, "Název");
  db_firma = DataEdit("db_firma", &ds1, "Dodavatel");
  sDBDateEdit1 = DataDateEdit("sDBDateEdit1", &ds1, "DS");
  sDBDateEdit2 = DataDateEdit("sDBDateEdit2", &ds1, "DMT");
  sDBDateEdit3 = DataDateEdit("sDBDateEdit3", &ds1, "Poslední příjem");
  sDBEdit2 = DataEdit("sDBEdit2", &ds1, "Počet Ks");
  // The DS box runs from 3 to 1000 days and starts at 4; the DMT box runs from 3 to 10000 and
  // starts at 31. BeginEditing saves these shown values and EndEditing restores them.
  sSpinEdit1 = LeadDaysEdit("sSpinEdit1", 1000, 4);
  sSpinEdit2 = LeadDaysEdit("sSpinEdit2", 10000, 31);
  podkat = Named(new QComboBox, "podkat");
  // Typed text is never added to the list, thanks to NoInsert. The validator's lambda looks up
  // SubcategoryField each time it validates rather than once here.
  podkat->setEditable(true);
  podkat->setInsertPolicy(QComboBox::NoInsert);
  podkat->setValidator(new TFieldTextValidator([this] { return SubcategoryField(); }, podkat));
  // The hidden edit carries the record's Podkategorie. BeginEditing selects podkat from its text,
  // and dbPodkatChange syncs the list from it.
  dbPodkat = DataEdit("dbPodkat", &ds1, "Podkategorie");
  dbPodkat->setVisible(false);

  auto* kind = new QWidget;
  auto* kindLayout = new QHBoxLayout(kind);
  kindLayout->setContentsMargins(0, 0, 0, 0);
  kindLayout->addWidget(sRadioButton1);
  kindLayout->addWidget(sRadioButton2);

  // The grid holds entry fields in rows 0 to 3, buttons in row 4 and the mode label in row 5. The
  // checklist fills column 4 beside them all.
  layout->addWidget(Labelled(QStringLiteral("EAN nebo Registrační číslo"), ed_id_produktu), 0, 0);
  layout->addWidget(kind, 0, 1);
  layout->addWidget(Labelled(QStringLiteral("Název produktu"), ed_nazev_produktu), 0, 2, 1, 2);
  layout->addWidget(Labelled(QStringLiteral("Dodavatel"), db_firma), 1, 0);
  layout->addWidget(Labelled(QStringLiteral("Číslo faktury"), sDBEdit1), 1, 1);
  layout->addWidget(Labelled(QStringLiteral("Podkategorie"), podkat), 1, 2);
  layout->addWidget(Labelled(QStringLiteral("Přijato Ks"), sDBEdit2), 1, 3);
  layout->addWidget(Labelled(QStringLiteral("DS"), sDBDateEdit1), 2, 0);
  layout->addWidget(Labelled(QStringLiteral("DS před (dní)"), sSpinEdit1), 2, 1);
  layout->addWidget(Labelled(QStringLiteral("DMT"), sDBDateEdit2), 2, 2);
  layout->addWidget(Labelled(QStringLiteral("DMT před (dní)"), sSpinEdit2), 2, 3);
  layout->addWidget(Labelled(QStringLiteral("Přijato dne"), sDBDateEdit3), 3, 0);
  layout->addWidget(dbPodkat, 3, 1);

  sBitBtn1 = Named(new QPushButton(QStringLiteral("Založit nový produkt")), "sBitBtn1");
  sBitBtn2 = Named(new QPushButton(QStringLiteral("Naskladnit")), "sBitBtn2");
  sBitBtn5 = Named(new QPushButton(QStringLiteral("Upravit")), "sBitBtn5");
  sBitBtn3 = Named(new QPushButton(QStringLiteral("Odstranit z databáze")), "sBitBtn3");
  // Starts disabled to match browse mode, where SetModeButtons(..., false) also disables it.
  sBitBtn2->setEnabled(false);
  for (QPushButton* button : {sBitBtn1, sBitBtn2, sBitBtn5, sBitBtn3}) button->setAutoDefault(false);
  auto* buttons = new QHBoxLayout;
  for (QPushButton* button : {sBitBtn1, sBitBtn2, sBitBtn5, sBitBtn3}) buttons->addWidget(button);
  layout->addLayout(buttons, 4, 0, 1, 4);

  // The initial text and the green style match the dsBrowse caption, so the label is right before
  // the first timer tick.
  lbRezim = Named(new QLabel(QStringLiteral("režim procházení")), "lbRezim");
  lbRezim->setStyleSheet(QStringLiteral("color: rgb(0, 128, 0); font-weight: bold; font-size: 19px;"));
  layout->addWidget(lbRezim, 5, 0, 1, 4);

  InstallLabel1 = Named(new TChecklistLabel, "InstallLabel1");
  // Line indexes run from 0 (code) to 9 (count received). The change handlers pass these to
  // SetDone: 0 code, 1 invoice, 2 name, 3 supplier, 5 DS lead, 7 DMT lead, 9 count.
  InstallLabel1->SetLines({QStringLiteral("EAN nebo reg. číslo"), QStringLiteral("Číslo faktury"),
                           QStringLiteral("Název produktu"), QStringLiteral("Dodavatel"),
                           QStringLiteral("Datum spotřeby (DS)"), QStringLiteral("Upozornit před koncem DS"),
                           QStringLiteral("Datum min. trvanlivosti (DMT)"),
                           QStringLiteral("Upozornit před koncem DMT"), QStringLiteral("Přijato dne"),
                           QStringLiteral("Přijato Ks")});
  layout->addWidget(InstallLabel1, 0, 4, 6, 1);
  return panel;
}

QWidget* Tfrm_lhutnik::CreateSearchPanel() {
  // ed_find gets stretch 2 and sEdit1 stretch 1. rbDS and rbDMT share the parent dateKind, so they
  // exclude each other, with DS checked first.
  auto* panel = Named(new QGroupBox(QStringLiteral("Vyhledání - filtrování:")), "gbHledani");
  auto* layout = new QHBoxLayout(panel);
  ed_find = Named(new QLineEdit, "ed_find");
  sEdit1 = Named(new QLineEdit, "sEdit1");
  rbDS = Named(new QRadioButton(QStringLiteral("DS")), "rbDS");
  rbDMT = Named(new QRadioButton(QStringLiteral("DMT")), "rbDMT");
  rbDS->setChecked(true);
  dt1 = Named(new TDateEdit, "dt1");
  dt2 = Named(new TDateEdit, "dt2");
  sButton1 = Named(new QPushButton(QStringLiteral("Smazat filtr")), "sButton1");
  sButton1->setAutoDefault(false);

  auto* dateKind = new QWidget;
  auto* dateKindLayout = new QVBoxLayout(dateKind);
  dateKindLayout->setContentsMargins(0, 0, 0, 0);
  dateKindLayout->addWidget(rbDS);
  dateKindLayout->addWidget(rbDMT);

  layout->addWidget(Labelled(QStringLiteral("EAN"), ed_find), 2);
  layout->addWidget(Labelled(QStringLiteral("č. faktury"), sEdit1), 1);
  layout->addWidget(dateKind);
  layout->addWidget(Labelled(QStringLiteral("Od Data"), dt1));
  layout->addWidget(Labelled(QStringLiteral("Do Data"), dt2));
  // Bottom alignment lines the button up with the edits, which sit below their labels.
  // ShowDelivery calls sButton1Click to clear a filter that hides a chosen delivery.
  layout->addWidget(sButton1, 0, Qt::AlignBottom);
  return panel;
}

// Builds one column per field, titled with the field name and 100 pixels wide. fromUtf8 decodes
// the Czech letters in the names. Index 1 is Název, widened to 220.
void Tfrm_lhutnik::CreateGrid() {
  grid = Named(new TDBGrid, "grid");
  grid->SetDataSource(&ds1);
  std::vector<TGridColumn> columns;
  for (const char* field : {"EAN", "Název", "DS", "DMT", "Poslední příjem", "EXDS", "EXDMT", "Dodavatel",
                            "Číslo_faktury", "Podkategorie", "Počet Ks"})
    columns.push_back({field, QString::fromUtf8(field), 100, true});
  columns[1].Width = 220;
  grid->SetColumns(std::move(columns));
}

// Each setTabOrder(a, b) call puts b right after a. The loop starts at 1, so the 26 widgets make
// 25 calls and form one chain from the code field to btnCutPodkat.
void Tfrm_lhutnik::SetTabOrder() {
  const std::vector<QWidget*> order = {ed_id_produktu, ed_nazev_produktu, db_firma,  sDBEdit1,  podkat,
                                       sDBEdit2,       sDBDateEdit1,      sSpinEdit1, sDBDateEdit2, sSpinEdit2,
                                       sDBDateEdit3,   sBitBtn1,          sBitBtn2,  sBitBtn5,  sBitBtn3,
                                       ed_find,        sEdit1,            rbDS,      rbDMT,     dt1,
                                       dt2,            sButton1,          grid,      list_table, btnAddPodkat,
                                       btnCutPodkat};
  for (size_t i = 1; i < order.size(); ++i) setTabOrder(order[i - 1], order[i]);
}
