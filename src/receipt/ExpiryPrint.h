#pragma once
// The report of what expires soon on paper: a title with the report day, each group with its
// heading and count and its table (the columns of lhutnik report, the heading line again on
// every page), page numbers at the foot, on A4 turned to landscape (nine columns). The same document goes to a printer and into a
// PDF file.

#include <QString>
#include <memory>

#include "receipt/ExpiryReport.h"

class QPagedPaintDevice;
class QTextDocument;

std::unique_ptr<QTextDocument> ExpiryDocument(const TExpiryReport& report);
void PrintExpiryReport(const TExpiryReport& report, QPagedPaintDevice& device);
// Writes the PDF under a temporary name beside FileName and gives it the name once whole, so a
// file of that name is never half written. Raises std::runtime_error when it cannot.
void SaveExpiryPdf(const TExpiryReport& report, const QString& fileName);
