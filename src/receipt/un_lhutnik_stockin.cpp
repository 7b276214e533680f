// Stock-in of a new or edited receipt record, and the plausibility checks of the three dates
// against today.

#include <algorithm>
#include <utility>
#include <vector>

#include "platform/ui/MessageBoxes.h"
#include "receipt/ReceiptEnvironment.h"
#include "receipt/un_lhutnik.h"

namespace {

const QString KMissingFields = QStringLiteral("Nejsou vyplněna všechna potřebná pole. Zkontrolujte následující:");
const QString KExpiredGoods = QStringLiteral("Opravdu chcete naskladnit prošlé zboží ???");
const QString KTimeMachine = QStringLiteral("Opravdu máte stroj času a dokážete naskladnit zboží z budoucnosti ???");

// The required fields that are empty, each on a line of its own after the message.
QString MissingFieldsMessage(const std::vector<std::pair<QString, bool>>& fields) {
  QString message = KMissingFields;
  for (const auto& [label, empty] : fields)
    if (empty) message += QChar('\r') + label;
  return message;
}

}  // namespace

bool Tfrm_lhutnik::Editing() const { return T1.State() == dsEdit || T1.State() == dsInsert; }

void Tfrm_lhutnik::sBitBtn1Click() { T1.Insert(); }

void Tfrm_lhutnik::sBitBtn2Click() {
  // Taken before posting: a record filed under a subcategory the grid is not filtered on
  // leaves the view when posted, and the edits then show a neighbouring record.
  const TCatalogEntry entry{.Code = ed_id_produktu->text().toStdString(),
                            .Name = ed_nazev_produktu->text().toStdString(),
                            .Subcategory = podkat->currentText().toStdString(),
                            .IsEan = sRadioButton1->isChecked()};
  const std::vector<std::pair<QString, bool>> required = {
      {QStringLiteral("Podkategorie"), entry.Subcategory.empty()},
      {QStringLiteral("EAN nebo Registrační číslo"), entry.Code.empty()},
      {QStringLiteral("Název produktu"), entry.Name.empty()},
      {QStringLiteral("Přijato Ks"), sDBEdit2->text().isEmpty()}};
  if (std::ranges::any_of(required, [](const auto& field) { return field.second; })) {
    MessageBoxes().ShowMessage(MissingFieldsMessage(required));
    return;
  }
  T1.FieldByName("Podkategorie").SetAsString(entry.Subcategory);
  T1.Post();
  sBitBtn5->setEnabled(true);
  // The product of the code itself, never one whose code merely begins with it.
  const auto found = [&entry](TKDBTable& table) {
    return table.Locate("EAN", TVariant(entry.Code), loCaseInsensitive);
  };
  if (entry.IsEan && !found(tabean)) UpdateCatalog(tabean, false, entry);
  if (entry.IsEan && found(tabean)) UpdateCatalog(tabean, true, entry);
  if (!entry.IsEan && !found(tabreg)) UpdateCatalog(tabreg, false, entry);
  if (!entry.IsEan && found(tabreg)) UpdateCatalog(tabreg, true, entry);
}

// Writes the entry into a new catalog record or into the one a Locate has found.
void Tfrm_lhutnik::UpdateCatalog(TKDBTable& table, bool exists, const TCatalogEntry& entry) {
  exists ? table.Edit() : table.Insert();
  table.FieldByName("EAN").SetAsString(entry.Code);
  table.FieldByName("Název").SetAsString(entry.Name);
  table.FieldByName("Podkategorie").SetAsString(entry.Subcategory);
  table.Post();
}

// The check shared by the three date edits: an empty edit marks its checklist line not done
// and shows today (written into a new record); a date in the past (or, for the date received,
// in the future) entered while a record is being entered or edited is replaced by today after a
// warning. A text that is not yet a whole date (while it is being typed) is left alone. A
// delivery being edited keeps a date it has not got empty: today would be a date it never had.
void Tfrm_lhutnik::CheckDate(TDBDateEdit* edit, int line, bool future) {
  const TDateTime today = LhutnikToday();
  InstallLabel1->SetDone(line, !edit->IsEmpty());
  if (edit->IsEmpty()) {
    if (T1.State() == dsEdit) return;
    ShowToday(edit);
    if (!future) return;
  }
  TDateTime date = 0;
  if (!edit->TryGetDate(date)) return;
  const bool implausible = future ? date > today : date < today;
  if (implausible && Editing()) {
    MessageBoxes().ShowMessage(future ? KTimeMachine : KExpiredGoods);
    ShowToday(edit);
  }
}

// Puts today into a date edit; while a record is entered or edited, the edit writes it into the
// field as any change of its text.
void Tfrm_lhutnik::ShowToday(TDBDateEdit* edit) { edit->SetDate(LhutnikToday()); }

void Tfrm_lhutnik::sDBDateEdit11Change() {
  SwallowErrors([this] { CheckDate(sDBDateEdit1, 4, false); });
}

void Tfrm_lhutnik::sDBDateEdit22Change() {
  SwallowErrors([this] { CheckDate(sDBDateEdit2, 6, false); });
}

void Tfrm_lhutnik::sDBDateEdit3Change() {
  SwallowErrors([this] { CheckDate(sDBDateEdit3, 8, true); });
}
