#pragma once
// The subcategory list file: one name per line. Written in UTF-8 without a byte-order mark,
// every line ended by CR LF (the last one too). Read in UTF-8 or UTF-16 (either byte order)
// when the file begins with that byte-order mark; without one in UTF-8, or in Windows-1250
// when it is no valid UTF-8 (a list written on a Czech Windows machine). Lines end at CR, LF or
// CR LF, and every line is one name, empty lines included.

#include <QString>
#include <filesystem>
#include <vector>

// Raises std::runtime_error "Cannot open file "<path>". <reason>" when it cannot be read.
std::vector<QString> LoadSubcategoryFile(const std::filesystem::path& path);
// Creates or overwrites the file; raises std::runtime_error "Cannot create file "<path>". <reason>".
void SaveSubcategoryFile(const std::filesystem::path& path, const std::vector<QString>& names);

// Splits a text into lines as the file is read.
std::vector<QString> SplitSubcategoryLines(const QString& text);
