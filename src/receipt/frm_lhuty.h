#pragma once
// The dialog of what expires soon: the report's groups as the receipt database holds them on
// the window's day (the rows, order and columns of lhutnik report), the days ahead in a spin
// box, printing through the system's print dialog and saving as PDF. Double-clicking a
// delivery closes the dialog with that delivery chosen.

#include <QDialog>
#include <QPushButton>
#include <QSpinBox>
#include <QTreeWidget>
#include <cstdint>
#include <filesystem>
#include <optional>

#include "receipt/ExpiryReport.h"

class Tfrm_lhuty : public QDialog {
 public:
  // Reads the report with KExpiryLabelDays days ahead, opening an enciphered file with the
  // password; raises the report's errors.
  Tfrm_lhuty(std::filesystem::path databaseFile, TKDBPassword password, int32_t today, QWidget* parent);

  QSpinBox* seDny;
  QTreeWidget* tvLhuty;
  QPushButton* btnTisk;
  QPushButton* btnPdf;
  QPushButton* btnZavrit;

  const TExpiryReport& Report() const { return FReport; }
  // The delivery a double click chose; nothing when the dialog closed otherwise.
  const std::optional<TKDBPageItemID>& Chosen() const { return FChosen; }

  // Reads the report again for the days in the spin box.
  void seDnyChange();
  void btnTiskClick();
  void btnPdfClick();
  // Saves the report shown as a PDF file; raises std::runtime_error when it cannot.
  void SavePdf(const QString& fileName) const;
  void tvLhutyDoubleClick(QTreeWidgetItem* item);

 private:
  void CreateControls();
  void ShowReport();

  const std::filesystem::path FDatabaseFile;
  const TKDBPassword FPassword;
  const int32_t FToday;
  TExpiryReport FReport;
  std::optional<TKDBPageItemID> FChosen;
};
