// The search panel: each input sets one filter on the receipt table as the user types, and
// replaces whatever filter was set before.

#include "receipt/ReceiptFilters.h"
#include "receipt/un_lhutnik.h"

void Tfrm_lhutnik::ApplyFilter(const std::string& filterText) {
  T1.SetFiltered(false);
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
    T1.Locate("EAN", TVariant(text), loCaseInsensitive | loPartialKey);
    if (!text.empty()) ApplyFilter(EqualsFilter("Název", text));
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
    if (rbDS->isChecked()) T1.SetFilter(DateRangeFilter("DS", dt1->Date(), dt2->Date()));
    if (rbDMT->isChecked()) T1.SetFilter(DateRangeFilter("DMT", dt1->Date(), dt2->Date()));
    T1.SetFiltered(true);
  });
}

void Tfrm_lhutnik::sButton1Click() {
  T1.SetFiltered(false);
  sEdit1->clear();
  dt1->setText(TDateEdit::EmptyText);
  dt2->setText(TDateEdit::EmptyText);
  ed_find->setText(QString());
}

void Tfrm_lhutnik::T1FilterRecord(TDataSet&, bool& accept) { accept = true; }
