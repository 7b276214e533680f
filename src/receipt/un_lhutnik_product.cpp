// Product identification: the code typed or scanned into the entry field is classified as an
// EAN-13 code or a registration number and looked up in the matching catalog table. The code
// stays as the worker typed it: only a product whose code equals it (letter case ignored) is
// taken from the catalog, and only its name and subcategory are offered. "Naskladnit" is enabled
// only while a record is entered or edited, also when browsing shows a record with a code.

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
  const QString code = ed_id_produktu->text();
  BAR_orig.SetBarCode(code.toStdString());
  const bool isEan = IsEanCode(code);
  SetTextColour(ed_id_produktu, isEan ? KEanColour : KRegistrationColour);
  (isEan ? sRadioButton1 : sRadioButton2)->setChecked(true);
  if (!code.isEmpty() && Editing()) OfferCatalogProduct(isEan ? tabean : tabreg, code);
  const bool filled = !code.isEmpty();
  InstallLabel1->SetDone(0, filled);
  sBitBtn2->setEnabled(filled && Editing());
}

// The catalog's name and subcategory of the product whose code equals Code, put into the
// entry; nothing when the catalog does not know the code.
void Tfrm_lhutnik::OfferCatalogProduct(TKDBTable& catalog, const QString& code) {
  catalog.Open();
  if (!catalog.Locate("EAN", TVariant(code.toStdString()), loCaseInsensitive)) return;
  ed_nazev_produktu->setText(QString::fromStdString(catalog.FieldByName("Název").AsString()));
  const QString subcategory = QString::fromStdString(catalog.FieldByName("Podkategorie").AsString());
  if (!subcategory.isEmpty()) podkat->setCurrentText(subcategory);
}

void Tfrm_lhutnik::ed_nazev_produktuChange() {
  const bool filled = !ed_nazev_produktu->text().isEmpty();
  InstallLabel1->SetDone(2, filled);
  sBitBtn2->setEnabled(filled && Editing());
}
