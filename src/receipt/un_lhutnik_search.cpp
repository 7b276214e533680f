// The search panel: each input sets one filter on the receipt table as the user types, and
// replaces whatever filter was set before. The box "EAN" finds the deliveries whose code begins
// with the text or, when there is none, those whose name does, each through its index; the grid
// then follows that index's order, so that its first rows are the first keys of the range and
// a key typed costs the rows shown, not the rows found. Enter in a search box only searches.

#include <QKeyEvent>

#include "receipt/ReceiptFilters.h"
#include "receipt/un_lhutnik.h"

void Tfrm_lhutnik::ApplyFilter(const std::string& filterText, const std::string& indexName) {
  T1.SetFiltered(false);
  if (T1.IndexName() != indexName) T1.SetIndexName(indexName);
  T1.SetFilter(filterText);
  T1.SetFiltered(true);
}

void Tfrm_lhutnik::ResetFilterIfEmpty() {
  if (dt1->IsEmpty() && dt2->IsEmpty() && sEdit1->text().isEmpty()) T1.SetFiltered(false);
}

void Tfrm_lhutnik::ed_findChange() {
  SwallowErrors([this] {
    ResetFilterIfEmpty();
    const std::string text = ed_find->text().toStdString();
    if (text.empty()) {
      if (!T1.IndexName().empty()) T1.SetIndexName({});
      return;
    }
    ApplyFilter(PrefixFilter("EAN", text), "ByEAN");
    if (T1.IsEmpty()) ApplyFilter(PrefixFilter("Název", text), "ByNázev");
  });
}

void Tfrm_lhutnik::sEdit1Change() {
  SwallowErrors([this] {
    ResetFilterIfEmpty();
    const std::string text = sEdit1->text().toStdString();
    if (!text.empty()) ApplyFilter(EqualsFilter("Číslo_faktury", text));
  });
}

void Tfrm_lhutnik::dt1Change() {
  SwallowErrors([this] {
    ResetFilterIfEmpty();
    if (dt1->IsEmpty() && dt2->IsEmpty()) {
      T1.SetFiltered(false);
      return;
    }
    T1.SetFiltered(false);
    if (!T1.IndexName().empty()) T1.SetIndexName({});
    if (rbDS->isChecked()) T1.SetFilter(DateRangeFilter("DS", dt1->Date(), dt2->Date()));
    if (rbDMT->isChecked()) T1.SetFilter(DateRangeFilter("DMT", dt1->Date(), dt2->Date()));
    T1.SetFiltered(true);
  });
}

bool Tfrm_lhutnik::SearchOnEnter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  const int key = static_cast<QKeyEvent*>(event)->key();
  if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
  if (watched == ed_find) ed_findChange();
  else if (watched == sEdit1) sEdit1Change();
  else if (watched == dt1 || watched == dt2) dt1Change();
  else return false;
  return true;
}

void Tfrm_lhutnik::sButton1Click() {
  T1.SetFiltered(false);
  sEdit1->clear();
  dt1->setText(TDateEdit::EmptyText);
  dt2->setText(TDateEdit::EmptyText);
  ed_find->setText(QString());
}

void Tfrm_lhutnik::T1FilterRecord(TDataSet&, bool& accept) { accept = true; }
