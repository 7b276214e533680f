// libFuzzer target: any text parsed as a filter over a receipt row and evaluated on it. The
// only outcomes allowed are a value or the engine's exception; anything else (a crash, a
// sanitizer report, another exception type, a hang) is a finding.

#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/KDBException.h"
#include "engine/expressions/KDBExpressions.h"
#include "engine/expressions/KDBRowImage.h"

namespace {

void FillReceiptRow(TKDBRowImage& r) {
  r.AddField("EAN", aftString, 13);
  r.AddField("Název", aftString, 40);
  r.AddField("Dodavatel", aftString, 40);
  r.AddField("Číslo_faktury", aftString, 20);
  r.AddField("DS", aftDate);
  r.AddField("DMT", aftDate);
  r.AddField("Dnů_DS", aftInteger);
  r.AddField("Počet Ks", aftInteger);
  r.AddField("Cena", aftCurrency);
  r.AddField("Přijato", aftDateTime);
  r.AddField("Poznámka", aftMemo);
  r.AddField("Aktivní", aftBoolean);
  r.SetFieldText("EAN", "8594001234567");
  r.SetFieldText("Název", "Žluťoučký kůň");
  r.SetFieldText("Číslo_faktury", "F-17");
  r.SetFieldText("DS", "15.02.2013");
  r.SetFieldText("Dnů_DS", "7");
  r.SetFieldText("Počet Ks", "12");
  r.SetFieldText("Cena", "12,50");
  r.SetFieldText("Poznámka", "dodáno včas");
  r.SetFieldText("Aktivní", "TRUE");
}

TKDBRowImage& ReceiptRow() {
  static TKDBRowImage* row = [] {
    auto* r = new TKDBRowImage;  // lives as long as the fuzzing process
    FillReceiptRow(*r);
    return r;
  }();
  return *row;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const uint8_t flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  TKDBRowImage& row = ReceiptRow();
  TKDBExpression expression;
  try {
    expression.ParseForFilter(&row, text, flags & 1, flags & 2);
    expression.AssignCursorBuffer(row.RecordBuffer(), false);
    expression.GetValue(true);
    expression.GetResult();
    expression.GetDataType();
  } catch (const EKDBException&) {
  }
  return 0;
}
