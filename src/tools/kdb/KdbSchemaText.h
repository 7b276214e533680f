#pragma once
// The text kdb schema prints for a table: its fields, then its indexes, in aligned columns,
// with the type names, sizes and flags that kdb create-table takes, so that a person can read
// the table and create it again:
//
//   Fields:
//     EAN              STRING(20)  required
//     Poslední příjem  DATE
//   Indexes:
//     ByEAN            EAN;Název   unique ci
//
// An index whose columns differ in order or letter case shows each column's own flags:
// EAN(desc);Název(ci). Temporary indexes are no part of the table and are left out.

#include <string>

class TKDBTableMetadata;

std::string KdbSchemaText(const TKDBTableMetadata& table);
