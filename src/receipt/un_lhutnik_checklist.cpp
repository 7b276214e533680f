// The entry checklist and the mode indicator, which every 500 ms names the state of the
// receipt table and enables the buttons that make sense in it.

#include "receipt/un_lhutnik.h"

void Tfrm_lhutnik::sDBEdit1Change() { InstallLabel1->SetDone(1, !sDBEdit1->text().isEmpty()); }

void Tfrm_lhutnik::db_firmaChange() { InstallLabel1->SetDone(3, !db_firma->text().isEmpty()); }

// The DS lead days count as filled in unless they read "0", the DMT lead days unless empty.
void Tfrm_lhutnik::sSpinEdit1Change() { InstallLabel1->SetDone(5, sSpinEdit1->cleanText() != QStringLiteral("0")); }

void Tfrm_lhutnik::sSpinEdit2Change() { InstallLabel1->SetDone(7, !sSpinEdit2->cleanText().isEmpty()); }

void Tfrm_lhutnik::sSpinEdit3Change() { InstallLabel1->SetDone(9, !sDBEdit2->text().isEmpty()); }

void Tfrm_lhutnik::SetModeButtons(const QString& caption, bool editing) {
  lbRezim->setText(caption);
  sBitBtn2->setEnabled(editing);
  sBitBtn5->setEnabled(!editing);
  sBitBtn1->setEnabled(!editing);
}

void Tfrm_lhutnik::Timer1Timer() {
  SwallowErrors([this] {
    switch (T1.State()) {
      case dsEdit: SetModeButtons(QStringLiteral("režim editace"), true); break;
      case dsInsert: SetModeButtons(QStringLiteral("režim zadávání dat"), true); break;
      case dsFilter: SetModeButtons(QStringLiteral("režim filtrování"), false); break;
      case dsBrowse: SetModeButtons(QStringLiteral("režim procházení"), false); break;
      default: break;
    }
  });
}
