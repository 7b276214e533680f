// Expiry at a glance: the grid's rows coloured by the state of their delivery, the line of
// counts below the grid kept up to date, and the dialog of what expires soon.

#include <QHBoxLayout>
#include <QTimer>

#include "platform/ui/MessageBoxes.h"
#include "receipt/ExpiryGridRows.h"
#include "receipt/ExpiryWatch.h"
#include "receipt/frm_lhuty.h"
#include "receipt/un_lhutnik.h"

namespace {

// Runs After once the handler already set on Event has run.
void RunAfter(TDataSetNotifyEvent& event, const std::function<void()>& after) {
  event = [previous = std::move(event), after](TDataSet& dataSet) {
    if (previous) previous(dataSet);
    after();
  };
}

}  // namespace

QLayout* Tfrm_lhutnik::CreateExpiryBar() {
  lblLhuty = new QLabel;
  lblLhuty->setObjectName(QStringLiteral("lblLhuty"));
  btnLhuty = new QPushButton(QStringLiteral("Lhůty…"));
  btnLhuty->setObjectName(QStringLiteral("btnLhuty"));
  btnLhuty->setAutoDefault(false);
  auto* bar = new QHBoxLayout;
  bar->addWidget(lblLhuty, 1);
  bar->addWidget(btnLhuty);
  return bar;
}

void Tfrm_lhutnik::ConnectExpiry() {
  ExpiryWatch = new TExpiryWatch(*lblLhuty, DB1.DatabaseFileName(), [this] { return WindowPassword(); }, this);
  ExpiryWatch->DayChanged = [this] { grid->viewport()->update(); };
  MarkExpiryRows(*grid, [this] { return ExpiryWatch->Today(); });
  // A stock-in and an edit post the record; a delete removes it.
  RunAfter(T1.AfterPost, [this] { ExpiryWatch->Refresh(); });
  RunAfter(T1.AfterDelete, [this] { ExpiryWatch->Refresh(); });
  connect(btnLhuty, &QPushButton::clicked, this, [this] { HandleErrors([this] { btnLhutyClick(); }); });
  ExpiryWatch->Refresh();
}

TKDBPassword Tfrm_lhutnik::WindowPassword() const { return {DB1.Password(), DB1.CryptoAlgorithm()}; }

void Tfrm_lhutnik::OpenLhutyWhenShown() {
  QTimer::singleShot(0, this, [this] { btnLhuty->click(); });
}

// The dialog is modal to the window and returns at once; a delivery chosen in it becomes the
// current record once it has closed.
void Tfrm_lhutnik::btnLhutyClick() {
  auto* dialog = new Tfrm_lhuty(DB1.DatabaseFileName(), WindowPassword(), ExpiryWatch->Today(), this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  connect(dialog, &QDialog::accepted, this, [this, dialog] {
    if (const std::optional<TKDBPageItemID> chosen = dialog->Chosen())
      HandleErrors([this, id = *chosen] { ShowDelivery(id); });
  });
  dialog->open();
}

void Tfrm_lhutnik::ShowDelivery(const TKDBPageItemID& id) {
  if (T1.State() == dsEdit || T1.State() == dsInsert) {
    MessageBoxes().ShowMessage(QStringLiteral("Nejdříve dokončete nebo zrušte rozpracovaný záznam."));
    return;
  }
  const TBookmark bookmark = TKDBDataSet::RecordBookmark(id);
  if (T1.Filtered()) {
    try {
      T1.GotoBookmark(bookmark);
      return;
    } catch (...) {
      // The filter hides it.
    }
    sButton1Click();
  }
  T1.GotoBookmark(bookmark);
}
