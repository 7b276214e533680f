/*
 * Builds the expiry dialog and keeps its tree in step with FReport. The constructor reads the
 * report for the spin box's default days and shows it, and each change of days reads the file
 * again and rebuilds the tree. Each delivery row stores its index into FReport.Deliveries, so a
 * double click maps the row back to the delivery's record ID. Day changes, printing and saving a
 * PDF run through HandleErrors, so their errors appear in the error dialog.
 */
#include "receipt/frm_lhuty.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QVBoxLayout>

#include "platform/locale/DateTime.h"
#include "receipt/ExpiryReportCommand.h"
#include "receipt/ExpiryPrint.h"
#include "receipt/ExpiryReportText.h"
#include "receipt/ExpiryWatch.h"
#include "receipt/un_lhutnik.h"

namespace {

// The role of a delivery's item that holds its index in the report.
constexpr int KDeliveryRole = Qt::UserRole;

QStringList Texts(const TExpiryLine& line) {
  QStringList texts;
  for (const std::string& text : line) texts.push_back(QString::fromStdString(text));
  return texts;
}

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

}  // namespace

Tfrm_lhuty::Tfrm_lhuty(std::filesystem::path databaseFile, TKDBPassword password, int32_t today, QWidget* parent)
    : QDialog(parent), FDatabaseFile(std::move(databaseFile)), FPassword(std::move(password)), FToday(today) {
  setObjectName(QStringLiteral("frm_lhuty"));
  setWindowTitle(QStringLiteral("Lhůty"));
  // The controls exist before the first read, which takes its days from seDny. The value set there
  // comes before valueChanged is connected, so it causes no second read. An error from this read
  // leaves the constructor.
  CreateControls();
  FReport = ReadExpiryReport(FDatabaseFile, FToday, seDny->value(), FPassword);
  ShowReport();
  connect(seDny, &QSpinBox::valueChanged, this, [this] { HandleErrors([this] { seDnyChange(); }); });
  connect(btnTisk, &QPushButton::clicked, this, [this] { HandleErrors([this] { btnTiskClick(); }); });
  connect(btnPdf, &QPushButton::clicked, this, [this] { HandleErrors([this] { btnPdfClick(); }); });
  // Closing this way leaves Chosen empty.
  connect(btnZavrit, &QPushButton::clicked, this, &QDialog::reject);
  connect(tvLhuty, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { tvLhutyDoubleClick(item); });
}

void Tfrm_lhuty::CreateControls() {
  seDny = Named(new QSpinBox, "seDny");
  // The spin box keeps the days within 0 to KReportMaxWithinDays, and the report is read only for
  // values in that range.
  seDny->setRange(0, KReportMaxWithinDays);
  seDny->setValue(KExpiryLabelDays);
  tvLhuty = Named(new QTreeWidget, "tvLhuty");
  tvLhuty->setColumnCount(static_cast<int>(KExpiryColumnCount));
  tvLhuty->setHeaderLabels(Texts(ExpiryTableHeadings()));
  tvLhuty->setRootIsDecorated(false);
  tvLhuty->setUniformRowHeights(true);
  tvLhuty->setAlternatingRowColors(true);
  btnTisk = Named(new QPushButton(QStringLiteral("Tisk…")), "btnTisk");
  btnPdf = Named(new QPushButton(QStringLiteral("Uložit PDF…")), "btnPdf");
  btnZavrit = Named(new QPushButton(QStringLiteral("Zavřít")), "btnZavrit");

  auto* days = new QLabel(QStringLiteral("Dní dopředu:"));
  days->setBuddy(seDny);
  auto* top = new QHBoxLayout;
  top->addWidget(days);
  top->addWidget(seDny);
  top->addStretch(1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  for (QPushButton* button : {btnTisk, btnPdf, btnZavrit}) {
    // With auto-default off, Enter in the spin box presses none of these buttons.
    button->setAutoDefault(false);
    buttons->addWidget(button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(tvLhuty, 1);
  layout->addLayout(buttons);
  resize(900, 500);
}

// A heading item per group ("Prošlé (3)") across the columns, its deliveries below it.
void Tfrm_lhuty::ShowReport() {
  // Clearing the tree deletes the old items, so every stored index refers to the current FReport.
  tvLhuty->clear();
  setWindowTitle(QString::fromStdString(ExpiryReportTitle(FReport)));
  // An empty report gets one spanned text row with no index, which a double click ignores.
  if (FReport.Deliveries.empty()) {
    auto* item = new QTreeWidgetItem(tvLhuty, {QString::fromStdString(NothingListedText(FReport))});
    item->setFirstColumnSpanned(true);
    return;
  }
  // A group covers the deliveries from first up to last, last excluded. For first 3 and last 7 the
  // heading shows 4.
  ForEachExpiryGroup(FReport, [this](TExpiryGroup group, size_t first, size_t last) {
    const QString heading = QStringLiteral("%1 (%2)").arg(QString::fromStdString(ExpiryGroupName(group, FReport.WithinDays))).arg(last - first);
    auto* groupItem = new QTreeWidgetItem(tvLhuty, {heading});
    groupItem->setFirstColumnSpanned(true);
    QFont bold = groupItem->font(0);
    bold.setBold(true);
    groupItem->setFont(0, bold);
    for (size_t delivery = first; delivery < last; ++delivery) {
      auto* item = new QTreeWidgetItem(groupItem, Texts(ExpiryTableLine(FReport.Deliveries[delivery])));
      // The index is stored as qulonglong because QVariant has no size_t type.
      item->setData(0, KDeliveryRole, QVariant::fromValue(static_cast<qulonglong>(delivery)));
      item->setTextAlignment(static_cast<int>(KExpiryDaysLeftColumn), Qt::AlignRight | Qt::AlignVCenter);
    }
  });
  tvLhuty->expandAll();
  // Columns are sized only after every item exists, so each column fits its widest text.
  tvLhuty->header()->resizeSections(QHeaderView::ResizeToContents);
}

void Tfrm_lhuty::seDnyChange() {
  FReport = ReadExpiryReport(FDatabaseFile, FToday, seDny->value(), FPassword);
  ShowReport();
}

void Tfrm_lhuty::btnTiskClick() {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(QString::fromStdString(ExpiryReportTitle(FReport)));
  QPrintDialog dialog(&printer, this);
  // A cancelled print dialog prints nothing.
  if (dialog.exec() == QDialog::Accepted) PrintExpiryReport(FReport, printer);
}

void Tfrm_lhuty::btnPdfClick() {
  int year = 0, month = 0, day = 0;
  DecodeDate(static_cast<TDateTime>(FToday), year, month, day);
  // The proposed name, in the home folder, is the window's day with a zero-padded year, month and
  // day.
  const QString proposed = QDir::home().filePath(QString::asprintf("lhuty-%04d-%02d-%02d.pdf", year, month, day));
  const QString fileName =
      QFileDialog::getSaveFileName(this, QStringLiteral("Uložit PDF"), proposed, QStringLiteral("PDF (*.pdf)"));
  // An empty name means the save dialog was cancelled.
  if (!fileName.isEmpty()) SavePdf(fileName);
}

void Tfrm_lhuty::SavePdf(const QString& fileName) const { SaveExpiryPdf(FReport, fileName); }

void Tfrm_lhuty::tvLhutyDoubleClick(QTreeWidgetItem* item) {
  // A null item, a heading or the empty-report row has no valid index, so the dialog stays open.
  const QVariant delivery = item ? item->data(0, KDeliveryRole) : QVariant();
  if (!delivery.isValid()) return;
  FChosen = FReport.Deliveries[delivery.toULongLong()].RecordID;
  accept();
}
