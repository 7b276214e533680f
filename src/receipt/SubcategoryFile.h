#pragma once
// The subcategory list file: one name per line. Written in UTF-8 without a byte-order mark,
// every line ended by CR LF (the last one too). Read in UTF-8 or UTF-16 (either byte order)
// when the file begins with that byte-order mark; without one in UTF-8, or in Windows-1250
// when it is no valid UTF-8 (a list written on a Czech Windows machine). Lines end at CR, LF or
// CR LF, and every line is one name, empty lines included, unless it is longer than a name can
// be: such a line is left out of the names, and kept with its number, to be reported and written
// back (nothing of the user's file is lost by loading and saving it).

#include <QString>
#include <cstddef>
#include <filesystem>
#include <vector>

struct TTooLongLine {
  size_t Number;  // from 1
  QString Text;
};

struct TSubcategoryList {
  std::vector<QString> Names;
  std::vector<TTooLongLine> TooLongLines;  // the lines left out of the names
};

// Names are at most MaxBytes long in UTF-8. Raises std::runtime_error "Cannot open file
// "<path>". <reason>" when the file cannot be read.
TSubcategoryList LoadSubcategoryFile(const std::filesystem::path& path, size_t maxBytes);
// Creates or overwrites the file; raises std::runtime_error "Cannot create file "<path>". <reason>".
void SaveSubcategoryFile(const std::filesystem::path& path, const std::vector<QString>& names);

// Splits a text into lines as the file is read.
TSubcategoryList SplitSubcategoryLines(const QString& text, size_t maxBytes);
