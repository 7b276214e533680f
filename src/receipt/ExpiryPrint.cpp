#include "receipt/ExpiryPrint.h"

#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QSaveFile>
#include <QTextDocument>
#include <stdexcept>

#include "receipt/ExpiryReportText.h"

namespace {

QString Escaped(const std::string& text) { return QString::fromStdString(text).toHtmlEscaped(); }

// The share of the page's width each column takes: the names get the most, dates and numbers
// what they need on one line.
constexpr int KColumnPercent[KExpiryColumnCount] = {12, 24, 8, 8, 7, 14, 10, 11, 6};
// The columns whose texts may break over lines.
constexpr bool KWraps[KExpiryColumnCount] = {false, true, false, false, false, true, true, true, false};

QString TableRow(const TExpiryLine& line, const char* cell) {
  QString row = QStringLiteral("<tr>");
  for (size_t column = 0; column < line.size(); ++column) {
    const char* align = column == KExpiryDaysLeftColumn ? " align=\"right\"" : "";
    const char* wrap = KWraps[column] ? "" : " style=\"white-space: nowrap\"";
    row += QStringLiteral("<%1 width=\"%2%\"%3%4>%5</%1>")
               .arg(QLatin1String(cell))
               .arg(KColumnPercent[column])
               .arg(QLatin1String(align), QLatin1String(wrap), Escaped(line[column]));
  }
  return row + QStringLiteral("</tr>");
}

QString GroupHtml(const TExpiryReport& report, TExpiryGroup group, size_t first, size_t last) {
  QString html = QStringLiteral("<h3>%1 (%2)</h3>").arg(Escaped(ExpiryGroupName(group, report.WithinDays))).arg(last - first);
  html += QStringLiteral("<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\"><thead>");
  html += TableRow(ExpiryTableHeadings(), "th") + QStringLiteral("</thead>");
  for (size_t delivery = first; delivery < last; ++delivery)
    html += TableRow(ExpiryTableLine(report.Deliveries[delivery]), "td");
  return html + QStringLiteral("</table>");
}

QString ReportHtml(const TExpiryReport& report) {
  QString html = QStringLiteral("<h2>%1</h2>").arg(Escaped(ExpiryReportTitle(report)));
  if (report.Deliveries.empty()) return html + QStringLiteral("<p>%1</p>").arg(Escaped(NothingListedText(report)));
  ForEachExpiryGroup(report, [&](TExpiryGroup group, size_t first, size_t last) {
    html += GroupHtml(report, group, first, last);
  });
  return html;
}

}  // namespace

std::unique_ptr<QTextDocument> ExpiryDocument(const TExpiryReport& report) {
  auto document = std::make_unique<QTextDocument>();
  // A font with every Czech letter; the document's title names the PDF.
  document->setDefaultFont(QFont(QStringLiteral("DejaVu Sans"), 8));
  document->setMetaInformation(QTextDocument::DocumentTitle, QString::fromStdString(ExpiryReportTitle(report)));
  document->setHtml(ReportHtml(report));
  return document;
}

// A document without a page size of its own is laid out on the device's pages, with margins
// and the page number at the foot of each.
void PrintExpiryReport(const TExpiryReport& report, QPagedPaintDevice& device) {
  device.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape, QMarginsF()));
  ExpiryDocument(report)->print(&device);
}

void SaveExpiryPdf(const TExpiryReport& report, const QString& fileName) {
  QSaveFile file(fileName);
  if (!file.open(QIODevice::WriteOnly))
    throw std::runtime_error("Soubor " + fileName.toStdString() + " nelze vytvořit: " + file.errorString().toStdString());
  {
    QPdfWriter writer(&file);
    writer.setTitle(QString::fromStdString(ExpiryReportTitle(report)));
    writer.setCreator(QStringLiteral("Lhůtník"));
    PrintExpiryReport(report, writer);
  }
  if (!file.commit())
    throw std::runtime_error("Soubor " + fileName.toStdString() + " nelze uložit: " + file.errorString().toStdString());
}
