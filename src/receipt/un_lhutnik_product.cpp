// Product identification: the code typed or scanned into the entry field is classified as an
// EAN-13 code or a registration number, looked up in the matching catalog table and, when the
// catalog knows a code beginning with it, completed together with the product name.

#include "receipt/un_lhutnik.h"

namespace {

const QColor KEanColour(0, 128, 0);
const QColor KRegistrationColour(255, 0, 0);

void SetTextColour(QLineEdit* edit, const QColor& colour) {
  QPalette palette = edit->palette();
  palette.setColor(QPalette::Text, colour);
  edit->setPalette(palette);
}

}  // namespace

bool Tfrm_lhutnik::IsEanCode(const QString& text) {
  // A 12-character text becomes 13 characters long through completion, so it never is one.
  TEan13Barcode barcode;
  barcode.SetBarCode(text.toStdString());
  return text.size() == 13 && QString::fromStdString(barcode.BarCode()) == text;
}

void Tfrm_lhutnik::ed_id_produktuChange() {
  tabean.Open();
  tabreg.Open();
  const QString code = ed_id_produktu->text();
  BAR_orig.SetBarCode(code.toStdString());
  const bool isEan = IsEanCode(code);
  SetTextColour(ed_id_produktu, isEan ? KEanColour : KRegistrationColour);
  (isEan ? sRadioButton1 : sRadioButton2)->setChecked(true);
  TKDBTable& catalog = isEan ? tabean : tabreg;
  if (catalog.Locate("EAN", TVariant(code.toStdString()), loCaseInsensitive | loPartialKey)) {
    ed_id_produktu->setText(QString::fromStdString(catalog.FieldByName("EAN").AsString()));
    ed_nazev_produktu->setText(QString::fromStdString(catalog.FieldByName("Název").AsString()));
  }
  const bool filled = !ed_id_produktu->text().isEmpty();
  InstallLabel1->SetDone(0, filled);
  sBitBtn2->setEnabled(filled);
}

void Tfrm_lhutnik::ed_nazev_produktuChange() {
  const bool filled = !ed_nazev_produktu->text().isEmpty();
  InstallLabel1->SetDone(2, filled);
  sBitBtn2->setEnabled(filled);
}
