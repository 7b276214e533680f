#include "receipt/un_lhutnik.h"

#include "receipt/ReceiptPrompts.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/data/DBError.h"
#include "platform/ui/MessageBoxes.h"
#include "receipt/ReceiptEnvironment.h"
#include "receipt/ReceiptErrors.h"
#include "receipt/ReceiptLayout.h"
#include "receipt/SubcategoryFile.h"

Tfrm_lhutnik* frm_lhutnik = nullptr;

void HandleErrors(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
    ShowReceiptError();
  }
}

void SwallowErrors(const std::function<void()>& handler) {
  try {
    handler();
  } catch (...) {
  }
}

Tfrm_lhutnik::Tfrm_lhutnik(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName(QStringLiteral("frm_lhutnik"));
  // The title bar also tells which data folder is open: tills may share one or keep their own.
  setWindowTitle(QStringLiteral("Lhutnik - příjem — ") + QString::fromStdString(LhutnikDataFolderAsShown()));
  setAttribute(Qt::WA_DeleteOnClose);
  setStyleSheet(ReceiptStyleSheet());
  InstallReceiptPrompts();
  // The catalog is connected as soon as the window is built; its errors end the building
  // before any control exists.
  SetUpCatalog();
  CreateComponents();
  SetUpReceiptTable();
  ConnectHandlers();
  HandleErrors([this] { FormCreate(); });
  ConnectExpiry();
}

Tfrm_lhutnik::~Tfrm_lhutnik() {
  Timer1.stop();
  // The tables close after the controls are gone.
  ds1.OnStateChange = nullptr;
  T1.BeforePost = nullptr;
  FListViewport->removeEventFilter(this);
  for (QWidget* searchBox : std::initializer_list<QWidget*>{ed_find, sEdit1, dt1, dt2}) searchBox->removeEventFilter(this);
  SwallowErrors([this] { BARScan.SetActive(false); });
  // The data-aware controls leave their data source before it goes.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
}

void Tfrm_lhutnik::SetUpCatalog() {
  dbean.SetName("dbean");
  dbean.SetDatabaseName("EAN.dbpr");
  // The catalog lies in the data folder, wherever the program was started from.
  dbean.SetDatabaseFileName((LhutnikDataFolder() / "EAN.dbpr").string());
  dbean.SetMultiUser(true);
  dbean.SetExclusive(false);
  dbean.SetMaxConnections(500);
  for (auto [table, name] : {std::pair{&tabean, "EAN"}, std::pair{&tabreg, "Registrační číslo"}}) {
    table->SetDatabaseName("EAN.dbpr");
    table->SetTableName(name);
  }
  dsean.SetDataSet(&tabean);
  dsreg.SetDataSet(&tabreg);
  dsean.AutoEdit = false;
  dsreg.AutoEdit = false;
  dbean.Open();
  tabean.Open();
  tabreg.Open();
}

void Tfrm_lhutnik::SetUpReceiptTable() {
  DB1.SetName("DB1");
  DB1.SetDatabaseName("zboží.dbpr");
  DB1.SetMultiUser(true);
  DB1.SetExclusive(false);
  DB1.SetMaxConnections(500);
  T1.SetDatabaseName("zboží.dbpr");
  T1.SetTableName("příjem");
  T1.SetOnFilterRecord([this](TDataSet& dataSet, bool& accept) { T1FilterRecord(dataSet, accept); });
  T1.OnEditError = [this](TDataSet&, EDatabaseError&, TDataAction&) { T1EditError(); };
  // Every post writes the warning dates, also one that a search makes when it ends an entry.
  T1.BeforePost = [this](TDataSet&) { WriteWarningDates(); };
  ds1.AutoEdit = false;
  ds1.SetDataSet(&T1);
}

void Tfrm_lhutnik::FormCreate() {
  DB1.SetDatabaseFileName((LhutnikDataFolder() / "zboží.dbpr").string());
  DB1.Open();
  T1.Open();
}

int Tfrm_lhutnik::ShowModal() {
  QEventLoop loop;
  connect(this, &QObject::destroyed, &loop, &QEventLoop::quit);
  setWindowModality(Qt::ApplicationModal);
  show();
  loop.exec();
  // No control sets a modal result: the window is always closed with its close box.
  return mrCancel;
}

void Tfrm_lhutnik::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!event->spontaneous()) FormShow();
}

bool Tfrm_lhutnik::event(QEvent* event) {
  if (event->type() == QEvent::WindowActivate) FormActivate();
  return QWidget::event(event);
}

bool Tfrm_lhutnik::eventFilter(QObject* watched, QEvent* event) {
  if (SearchOnEnter(watched, event)) return true;
  if (watched == FListViewport) {
    if (event->type() == QEvent::MouseButtonPress) FListMousePressed = true;
    if (event->type() == QEvent::MouseButtonRelease) FListMousePressed = false;
  }
  return QWidget::eventFilter(watched, event);
}

void Tfrm_lhutnik::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  FormResize();
}

void Tfrm_lhutnik::FormShow() {
  FitToScreen();
  grid->SetColumnVisible(5, false);
  grid->SetColumnVisible(6, false);
  try {
    LoadSubcategories();
  } catch (...) {
    ShowReceiptError();
    return;
  }
  sSpinEdit1Change();
  sSpinEdit2Change();
  sSpinEdit3Change();
  sDBDateEdit11Change();
  sDBDateEdit22Change();
  sDBDateEdit3Change();
}

bool Tfrm_lhutnik::FitToScreen() {
  try {
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    if (!screen) return false;
    // Position and size are the window's outer ones, its frame included.
    const QRect area = screen->geometry();
    const QSize frame = frameGeometry().size() - geometry().size();
    resize(area.width() - frame.width(), area.height() - 100 - TaskbarHeight() - frame.height());
    move(0, 100);
    return true;
  } catch (...) {
    return false;
  }
}

int Tfrm_lhutnik::TaskbarHeight() const {
  const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
  return screen ? screen->geometry().height() - screen->availableGeometry().height() : 0;
}

void Tfrm_lhutnik::closeEvent(QCloseEvent* event) {
  if (FormClose()) {
    event->accept();
  } else {
    event->ignore();
  }
}

bool Tfrm_lhutnik::FormClose() {
  bool settled = false;
  HandleErrors([this, &settled] { settled = SettleEntryBeforeClose(); });
  if (!settled) return false;
  try {
    std::vector<QString> items;
    for (int i = 0; i < list_table->count(); ++i) items.push_back(list_table->item(i)->text());
    // The lines too long to be names go back into the file as they came, after the names.
    items.insert(items.end(), FUnloadedSubcategoryLines.begin(), FUnloadedSubcategoryLines.end());
    SaveSubcategoryFile(LhutnikDataFolder() / "podkat.prf", items);
  } catch (...) {
    ShowReceiptError(QStringLiteral("Seznam podkategorií se nepodařilo uložit, okno proto zůstává otevřené. "
                                    "Zkontrolujte, že složka database existuje a dá se do ní zapisovat."));
    return false;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));
  std::error_code ignored;
  std::filesystem::remove(LhutnikDataFolder() / "main.prf", ignored);
  return true;
}

void Tfrm_lhutnik::ConnectHandlers() {
  const auto onChange = [this](QLineEdit* edit, void (Tfrm_lhutnik::*handler)()) {
    connect(edit, &QLineEdit::textChanged, this, [this, handler] { (this->*handler)(); });
  };
  const auto onChangeShowingErrors = [this](QLineEdit* edit, void (Tfrm_lhutnik::*handler)()) {
    connect(edit, &QLineEdit::textChanged, this, [this, handler] { HandleErrors([this, handler] { (this->*handler)(); }); });
  };
  onChangeShowingErrors(ed_id_produktu, &Tfrm_lhutnik::ed_id_produktuChange);
  onChangeShowingErrors(ed_nazev_produktu, &Tfrm_lhutnik::ed_nazev_produktuChange);
  onChange(sDBEdit1, &Tfrm_lhutnik::sDBEdit1Change);
  onChange(db_firma, &Tfrm_lhutnik::db_firmaChange);
  onChange(sDBEdit2, &Tfrm_lhutnik::sSpinEdit3Change);
  onChange(sDBDateEdit1, &Tfrm_lhutnik::sDBDateEdit11Change);
  onChange(sDBDateEdit2, &Tfrm_lhutnik::sDBDateEdit22Change);
  onChange(sDBDateEdit3, &Tfrm_lhutnik::sDBDateEdit3Change);
  onChange(dbPodkat, &Tfrm_lhutnik::dbPodkatChange);
  onChange(ed_find, &Tfrm_lhutnik::ed_findChange);
  onChange(sEdit1, &Tfrm_lhutnik::sEdit1Change);
  onChange(dt1, &Tfrm_lhutnik::dt1Change);
  onChange(dt2, &Tfrm_lhutnik::dt1Change);
  connect(sSpinEdit1, &TSpinEdit::EditTextChanged, this, [this] { sSpinEdit1Change(); });
  connect(sSpinEdit2, &TSpinEdit::EditTextChanged, this, [this] { sSpinEdit2Change(); });

  const auto onClick = [this](QAbstractButton* button, void (Tfrm_lhutnik::*handler)()) {
    connect(button, &QAbstractButton::clicked, this, [this, handler] { HandleErrors([this, handler] { (this->*handler)(); }); });
  };
  onClick(sBitBtn1, &Tfrm_lhutnik::sBitBtn1Click);
  onClick(sBitBtn2, &Tfrm_lhutnik::sBitBtn2Click);
  onClick(sBitBtn5, &Tfrm_lhutnik::sBitBtn5Click);
  onClick(sBitBtn3, &Tfrm_lhutnik::sBitBtn3Click);
  onClick(sButton1, &Tfrm_lhutnik::sButton1Click);
  onClick(btnAddPodkat, &Tfrm_lhutnik::Pidatpodkategorii1Click);
  onClick(btnCutPodkat, &Tfrm_lhutnik::Odstranitpodkategorii1Click);
  connect(Pidatpodkategorii1, &QAction::triggered, this, [this] { HandleErrors([this] { Pidatpodkategorii1Click(); }); });
  connect(Odstranitpodkategorii1, &QAction::triggered, this,
          [this] { HandleErrors([this] { Odstranitpodkategorii1Click(); }); });
  connect(list_table, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { pm->popup(list_table->viewport()->mapToGlobal(at)); });
  // A click makes its row current on the press and reports itself on the release; the
  // handler runs once, on the release, since the press may already have moved the table.
  // Keys make a row current without a click.
  FListViewport = list_table->viewport();
  FListViewport->installEventFilter(this);
  for (QWidget* searchBox : std::initializer_list<QWidget*>{ed_find, sEdit1, dt1, dt2}) searchBox->installEventFilter(this);
  connect(list_table, &QListWidget::currentRowChanged, this, [this] {
    if (!FListMousePressed) HandleErrors([this] { list_tableClick(); });
  });
  connect(list_table, &QListWidget::itemClicked, this, [this] { HandleErrors([this] { list_tableClick(); }); });

  connect(&BARScan, &TBarcodeScanner::BarCode, this, [this](const QString& code) { BARScanBarCode(code); });
  connect(&BARScan, &TBarcodeScanner::FatalError, this,
          [this](int errorCode, int detail, const QString& message) { BARScanFatalError(errorCode, detail, message); });
  connect(&Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
  // The mode label and the buttons follow a new state at once (a search that ends an entry, an
  // edit that begins), and the tick keeps them so.
  ds1.OnStateChange = [this](TDataSource&) {
    EndEditing();
    Timer1Timer();
  };
  Timer1.start();
}
