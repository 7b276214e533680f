#pragma once
// The receipt window: the entry panel through which deliveries are stocked in, the search
// panel, the grid of received goods, the subcategory list and the barcode scanner. Its
// handlers are split by concern over the un_lhutnik_*.cpp files; their names are the names of
// the window's layout.

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <string>

#include "components/KDBMain.h"
#include "engine/disk/KDBDiskPageManager.h"
#include "platform/data/DataSource.h"
#include "platform/serial/BarcodeScanner.h"
#include "platform/ui/BarcodePicture.h"
#include "platform/ui/ChecklistLabel.h"
#include "platform/ui/DBDateEdit.h"
#include "platform/ui/DBEdit.h"
#include "platform/ui/DBGrid.h"
#include "platform/ui/DateEdit.h"
#include "platform/ui/DialogKeys.h"
#include "platform/ui/Ean13.h"
#include "platform/ui/SpinEdit.h"

class QCloseEvent;
class QLayout;
class TExpiryWatch;

// The modal result of a window closed with its close box.
inline constexpr int mrCancel = 2;

class Tfrm_lhutnik : public QWidget {
 public:
  // Builds the window: its components, the catalog database and its two tables (which may
  // raise), then FormCreate.
  explicit Tfrm_lhutnik(QWidget* parent = nullptr);
  ~Tfrm_lhutnik() override;

  // Shows the window modally and returns its modal result once it has closed; the window
  // frees itself when it closes.
  int ShowModal();

  // Database and table components.
  TKDBDatabase DB1;
  TKDBTable T1;
  TDataSource ds1;
  TKDBDatabase dbean;
  TKDBTable tabean;
  TKDBTable tabreg;
  TDataSource dsean;
  TDataSource dsreg;
  TEan13Barcode BAR_orig;
  TBarcodeScanner BARScan;
  QTimer Timer1;

  // Left panel.
  QListWidget* list_table;
  QPushButton* btnAddPodkat;
  QPushButton* btnCutPodkat;
  QMenu* pm;
  QAction* Pidatpodkategorii1;
  QAction* Odstranitpodkategorii1;
  QLabel* lbPodkategorie;
  TDBBarcodePicture* psDBBarcode1;

  // Entry panel.
  TDBEdit* ed_id_produktu;
  QRadioButton* sRadioButton1;
  QRadioButton* sRadioButton2;
  TDBEdit* sDBEdit1;
  TDBEdit* ed_nazev_produktu;
  TDBEdit* db_firma;
  TDBDateEdit* sDBDateEdit1;
  TDBDateEdit* sDBDateEdit2;
  TDBDateEdit* sDBDateEdit3;
  TDBEdit* sDBEdit2;
  TSpinEdit* sSpinEdit1;
  TSpinEdit* sSpinEdit2;
  QComboBox* podkat;
  TDBEdit* dbPodkat;
  QPushButton* sBitBtn1;
  QPushButton* sBitBtn2;
  QPushButton* sBitBtn5;
  QPushButton* sBitBtn3;
  QLabel* lbRezim;
  TChecklistLabel* InstallLabel1;

  // Search panel.
  QLineEdit* ed_find;
  QLineEdit* sEdit1;
  QRadioButton* rbDS;
  QRadioButton* rbDMT;
  TDateEdit* dt1;
  TDateEdit* dt2;
  QPushButton* sButton1;

  TDBGrid* grid;

  // Expiry at a glance, below the grid.
  QLabel* lblLhuty;
  QPushButton* btnLhuty;
  TExpiryWatch* ExpiryWatch = nullptr;
  void btnLhutyClick();
  // Opens the dialog as soon as the window is shown (the window started for it, from the
  // morning notification).
  void OpenLhutyWhenShown();
  // Makes the delivery of that record ID the current record, clearing a filter that hides it.
  void ShowDelivery(const TKDBPageItemID& id);
  // The password the receipt database was opened with: the counts and the dialog open the file
  // with it.
  TKDBPassword WindowPassword() const;

  // Window events.
  void FormCreate();
  void FormShow();
  void FormActivate();
  // Whether the window may close.
  bool FormClose();
  void FormResize() {}
  bool FitToScreen();
  int TaskbarHeight() const;

  // Product identification.
  static bool IsEanCode(const QString& text);
  void ed_id_produktuChange();
  void ed_nazev_produktuChange();

  // Stock-in, editing and deletion.
  void sBitBtn1Click();
  void sBitBtn5Click();
  void sBitBtn2Click();
  void sBitBtn3Click();
  void sDBDateEdit11Change();
  void sDBDateEdit22Change();
  void sDBDateEdit3Change();

  // Search and filtering.
  void ResetFilterIfEmpty();
  void ed_findChange();
  void sEdit1Change();
  void dt1Change();
  void sButton1Click();
  void T1FilterRecord(TDataSet& dataSet, bool& accept);
  void T1EditError() {}

  // Subcategories.
  // The receipt table's field "Podkategorie"; none while the table is closed. A subcategory
  // name may be no longer than it holds.
  const TField* SubcategoryField() const { return T1.FindField("Podkategorie"); }
  void LoadSubcategories();
  void dbPodkatChange();
  void list_tableClick();
  void Pidatpodkategorii1Click();
  void Odstranitpodkategorii1Click();

  // Scanner.
  void BARScanBarCode(const QString& code);
  void BARScanFatalError(int errorCode, int detail, const QString& message);

  // Checklist and mode indicator.
  void sDBEdit1Change();
  void db_firmaChange();
  void sSpinEdit1Change();
  void sSpinEdit2Change();
  void sSpinEdit3Change();
  void Timer1Timer();

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  // Esc cancels an entry or an edit, and in browsing deletes after asking.
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateComponents();
  void SetUpCatalog();
  void SetUpReceiptTable();
  QWidget* CreateLeftPanel();
  QWidget* CreateEntryPanel();
  QWidget* CreateSearchPanel();
  void CreateGrid();
  QLayout* CreateExpiryBar();
  void ConnectExpiry();
  void ConnectHandlers();
  void SetTabOrder();
  void CheckDate(TDBDateEdit* edit, int line, bool future);
  void ShowToday(TDBDateEdit* edit);
  // What a stock-in writes into the catalog, and into which of its tables.
  struct TCatalogEntry {
    std::string Code;
    std::string Name;
    std::string Subcategory;
    bool IsEan;
  };
  void UpdateCatalog(TKDBTable& table, bool exists, const TCatalogEntry& entry);
  void OfferCatalogProduct(TKDBTable& catalog, const QString& code);
  // Whether a record is being entered or edited.
  bool Editing() const;
  void WriteWarningDates();
  void BeginEditing();
  void EndEditing();
  void CancelEntry();
  // Whether the window may close as far as a record being entered or edited goes.
  bool SettleEntryBeforeClose();
  // The delivery being edited as the edit began, and the lead-day boxes before it.
  struct TEditedDelivery {
    bool Active = false;
    TDateTime DS = 0;
    TDateTime DMT = 0;
    int DSLead = 0;
    int DMTLead = 0;
    int BoxDSLead = 0;
    int BoxDMTLead = 0;
  };
  TEditedDelivery FEdited;
  // Filters the receipt table, in the order of the index named (the stored order for none).
  void ApplyFilter(const std::string& filterText, const std::string& indexName = {});
  // Enter in a search box searches again and goes no further; whether Event was such a key.
  bool SearchOnEnter(QObject* watched, QEvent* event);
  void SetModeButtons(const QString& caption, bool editing);

  TDialogKeys* FDialogKeys;
  QWidget* FListViewport = nullptr;
  bool FListMousePressed = false;  // a mouse button is down on the subcategory list
  std::vector<QString> FUnloadedSubcategoryLines;  // of the list file, too long to be names
};

// The one receipt window, assigned by LhutnikModal.
extern Tfrm_lhutnik* frm_lhutnik;

// Runs Handler; an error is shown in the application's error dialog.
void HandleErrors(const std::function<void()>& handler);
// Runs Handler; an error is dropped.
void SwallowErrors(const std::function<void()>& handler);
