#pragma once
// A small receipt table in memory, and a log of what the dataset and its links report, for
// the framework's tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/data/DataSet.h"
#include "platform/data/MemoryDataSet.h"

// ID (auto-increment), EAN string(13), "Název" string(40, required), DS date, "Počet Ks"
// integer, "Poznámka" memo; rows "8590000000011" Mléko, "8590000000028" Chléb, "8590000000035"
// Máslo with 1, 2, 3 pieces.
class TReceiptTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Table.FieldDefs().Add("ID", ftAutoInc);
    Table.FieldDefs().Add("EAN", ftString, 13);
    Table.FieldDefs().Add("Název", ftString, 40, true);
    Table.FieldDefs().Add("DS", ftDate);
    Table.FieldDefs().Add("Počet Ks", ftInteger);
    Table.FieldDefs().Add("Poznámka", ftMemo);
    Table.Open();
    for (auto [ean, name, pieces] : {std::tuple{"8590000000011", "Mléko", 1}, std::tuple{"8590000000028", "Chléb", 2},
                                     std::tuple{"8590000000035", "Máslo", 3}})
      AddReceipt(ean, name, pieces);
    Table.First();
  }

  void AddReceipt(const char* ean, const char* name, int pieces) {
    Table.Append();
    Table.FieldByName("EAN").SetAsString(ean);
    Table.FieldByName("Název").SetAsString(name);
    Table.FieldByName("Počet Ks").SetAsInteger(pieces);
    Table.Post();
  }

  // Hooks every Before/After event and OnNewRecord into Log.
  void LogEvents() {
    auto hook = [this](TDataSetNotifyEvent& event, const char* name) {
      event = [this, name](TDataSet&) { Log.push_back(name); };
    };
    hook(Table.BeforeInsert, "BeforeInsert");
    hook(Table.AfterInsert, "AfterInsert");
    hook(Table.BeforeEdit, "BeforeEdit");
    hook(Table.AfterEdit, "AfterEdit");
    hook(Table.BeforePost, "BeforePost");
    hook(Table.AfterPost, "AfterPost");
    hook(Table.BeforeCancel, "BeforeCancel");
    hook(Table.AfterCancel, "AfterCancel");
    hook(Table.BeforeDelete, "BeforeDelete");
    hook(Table.AfterDelete, "AfterDelete");
    hook(Table.BeforeScroll, "BeforeScroll");
    hook(Table.AfterScroll, "AfterScroll");
    hook(Table.OnNewRecord, "OnNewRecord");
  }

  std::string Name() { return Table.FieldByName("Název").AsString(); }

  // The names of all visible records, in order; the current record stays current.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    const TBookmark here = Table.GetBookmark();
    Table.DisableControls();
    for (Table.First(); !Table.Eof(); Table.Next()) names.push_back(Name());
    Table.GotoBookmark(here);
    Table.EnableControls();
    return names;
  }

  std::vector<std::string> Log;  // outlives the table, whose closing may still log
  TMemoryDataSet Table;
};

// The error text a call raises as a database error; "" when it raises none.
template <typename F>
std::string DatabaseErrorOf(F&& call) {
  try {
    call();
  } catch (const EDatabaseError& error) {
    return error.what();
  }
  return {};
}
