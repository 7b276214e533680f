// Editing of a receipt record and leaving it: "Upravit" loads the delivery's own subcategory and
// lead days, and a stock-in keeps its warning dates unless the worker changed what they come
// from; Esc cancels an entry or an edit; deleting asks first; closing the window with an entry
// not yet stocked in asks what to do with it.

#include <QKeyEvent>
#include <cmath>

#include "platform/ui/MessageBoxes.h"
#include "receipt/un_lhutnik.h"

namespace {

// Lead days as the spin edit's text gives them: an empty or non-numeric text is the minimum, 3.
int LeadDays(const QSpinBox* edit) {
  bool ok = false;
  const int days = edit->cleanText().toInt(&ok);
  return ok ? days : 3;
}

TDateTime DateOf(const TField& field) { return field.IsNull() ? 0 : field.AsDateTime(); }

// Shows in Edit the days between a date and its warning date; leaves it alone when the
// delivery lacks either.
void ShowLeadDays(QSpinBox* edit, const TField& date, const TField& warning) {
  if (date.IsNull() || warning.IsNull()) return;
  edit->setValue(static_cast<int>(std::lround(date.AsDateTime() - warning.AsDateTime())));
}

}  // namespace

void Tfrm_lhutnik::sBitBtn5Click() {
  sBitBtn5->setEnabled(false);
  DB1.Open();
  T1.Open();
  T1.Edit();
  BeginEditing();
}

void Tfrm_lhutnik::BeginEditing() {
  const int index = podkat->findText(dbPodkat->text(), Qt::MatchFixedString);
  index >= 0 ? podkat->setCurrentIndex(index) : podkat->setCurrentText(dbPodkat->text());
  FEdited.BoxDSLead = sSpinEdit1->value();
  FEdited.BoxDMTLead = sSpinEdit2->value();
  ShowLeadDays(sSpinEdit1, T1.FieldByName("DS"), T1.FieldByName("EXDS"));
  ShowLeadDays(sSpinEdit2, T1.FieldByName("DMT"), T1.FieldByName("EXDMT"));
  FEdited.DS = DateOf(T1.FieldByName("DS"));
  FEdited.DMT = DateOf(T1.FieldByName("DMT"));
  FEdited.DSLead = LeadDays(sSpinEdit1);
  FEdited.DMTLead = LeadDays(sSpinEdit2);
  FEdited.Active = true;
}

// The lead-day boxes go back to what they showed before the edit.
void Tfrm_lhutnik::EndEditing() {
  if (!FEdited.Active || T1.State() == dsEdit) return;
  FEdited.Active = false;
  sSpinEdit1->setValue(FEdited.BoxDSLead);
  sSpinEdit2->setValue(FEdited.BoxDMTLead);
}

// Before every post: a new record gets both warning dates; an edited one keeps each unless its
// date or its lead days changed.
void Tfrm_lhutnik::WriteWarningDates() {
  const TDateTime ds = sDBDateEdit1->Date();
  const TDateTime dmt = sDBDateEdit2->Date();
  if (!FEdited.Active || ds != FEdited.DS || LeadDays(sSpinEdit1) != FEdited.DSLead)
    T1.FieldByName("EXDS").SetAsDateTime(ds - LeadDays(sSpinEdit1));
  if (!FEdited.Active || dmt != FEdited.DMT || LeadDays(sSpinEdit2) != FEdited.DMTLead)
    T1.FieldByName("EXDMT").SetAsDateTime(dmt - LeadDays(sSpinEdit2));
}

void Tfrm_lhutnik::CancelEntry() { T1.Cancel(); }

void Tfrm_lhutnik::sBitBtn3Click() {
  if (T1.State() == dsInsert) return CancelEntry();
  if (T1.IsEmpty()) return;
  const QString question = QStringLiteral("Opravdu odstranit dodávku %1 (%2) přijatou %3?")
                               .arg(QString::fromStdString(T1.FieldByName("Název").Text()),
                                    QString::fromStdString(T1.FieldByName("EAN").Text()),
                                    QString::fromStdString(T1.FieldByName("Poslední příjem").Text()));
  if (MessageBoxes().Ask(question, {mbYes, mbNo}) != mbYes) return;
  if (T1.State() == dsEdit) T1.Cancel();
  T1.Delete();
}

void Tfrm_lhutnik::keyPressEvent(QKeyEvent* event) {
  if (event->key() != Qt::Key_Escape || event->modifiers() != Qt::NoModifier) return QWidget::keyPressEvent(event);
  HandleErrors([this] { Editing() ? CancelEntry() : sBitBtn3Click(); });
}

bool Tfrm_lhutnik::SettleEntryBeforeClose() {
  if (T1.State() == dsEdit && !T1.Modified()) T1.Cancel();
  if (!Editing()) return true;
  const QString question = T1.State() == dsInsert
                               ? QStringLiteral("Nová dodávka ještě není naskladněná. Naskladnit ji před zavřením okna?")
                               : QStringLiteral("Změny dodávky ještě nejsou uložené. Uložit je před zavřením okna?");
  switch (MessageBoxes().Ask(question, {mbYes, mbNo, mbCancel})) {
    case mbYes: HandleErrors([this] { sBitBtn2Click(); }); return !Editing();
    case mbNo: T1.Cancel(); return true;
    default: return false;
  }
}
