// The barcode scanner: configured from the settings file at every activation of the window; a
// scanned code goes to the entry field while a record is entered or edited, else to the search
// box.

#include "platform/serial/IniFile.h"
#include "platform/serial/ScannerSettings.h"
#include "receipt/ReceiptEnvironment.h"
#include "receipt/un_lhutnik.h"

void Tfrm_lhutnik::FormActivate() {
  SwallowErrors([this] {
    const TIniFile ini(QString::fromStdString((LhutnikDataFolder() / "run.prf").string()));
    ApplyScannerSettings(BARScan, ini, QStringLiteral("Scanner"));
    BARScan.SetActive(true);
  });
}

void Tfrm_lhutnik::BARScanBarCode(const QString& code) {
  SwallowErrors([this, &code] {
    const bool editing = T1.State() == dsEdit || T1.State() == dsInsert;
    (editing ? static_cast<QLineEdit*>(ed_id_produktu) : ed_find)->setText(code);
  });
}

void Tfrm_lhutnik::BARScanFatalError(int, int, const QString&) {
  SwallowErrors([this] { BARScan.SetActive(false); });
}
