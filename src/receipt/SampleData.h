#pragma once
// A few deliveries and catalog products for trying the window out, as rows of texts in the
// tables' field order. Dates are in the ISO form, which reads the same under every locale.

#include <string_view>
#include <vector>

#include "receipt/ReceiptDatabases.h"

struct TSampleRows {
  std::string_view TableName;
  std::vector<TReceiptRowTexts> Rows;
};

// The rows of the receipt database's tables, and of the catalog database's.
std::vector<TSampleRows> SampleReceiptRows();
std::vector<TSampleRows> SampleCatalogRows();
