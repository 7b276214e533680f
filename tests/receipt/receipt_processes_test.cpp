// The window on database files other processes use: what one window stocked in is there for
// the next one, and two windows in two processes stock in at the same time without losing a
// delivery. The other windows run in receipt_stockin_child, with the real date of today.

#include <future>

#include "ReceiptWindowFixture.h"
#include "RunProcess.h"

namespace {

class TProcessesTest : public TReceiptWindowTest {
 protected:
  TProcessResult StockInElsewhere(const std::string& prefix, int count) {
    return RunProcess(RECEIPT_STOCKIN_CHILD, {Folder.string(), prefix, std::to_string(count)},
                      {"QT_QPA_PLATFORM=offscreen"});
  }

  std::vector<std::string> CodesStartingWith(const std::string& prefix) {
    std::vector<std::string> codes;
    for (const std::string& code : Shown("EAN"))
      if (code.starts_with(prefix)) codes.push_back(code);
    std::ranges::sort(codes);
    return codes;
  }

  static std::vector<std::string> Numbered(const std::string& prefix, int count) {
    std::vector<std::string> codes;
    for (int i = 0; i < count; ++i) {
      char number[16];
      std::snprintf(number, sizeof number, "%04d", i);
      codes.push_back(prefix + number);
    }
    return codes;
  }
};

TEST_F(TProcessesTest, WhatAClosedWindowStockedInIsThereInTheNextOne) {
  const TProcessResult first = StockInElsewhere("A", 2);
  ASSERT_EQ(first.ExitCode, 0) << first.Err;
  Tfrm_lhutnik& window = Open();
  window.T1.SetFiltered(false);
  EXPECT_EQ(CodesStartingWith("A"), Numbered("A", 2));
  // The catalog completes a code another process stocked in.
  Click(window.sBitBtn1);
  window.ed_id_produktu->setText(QStringLiteral("A0001"));
  EXPECT_EQ(window.ed_nazev_produktu->text(), QStringLiteral("Jogurt 1"));
}

TEST_F(TProcessesTest, TwoWindowsInTwoProcessesStockInAtOnceAndLoseNothing) {
  auto left = std::async(std::launch::async, [this] { return StockInElsewhere("L", 8); });
  auto right = std::async(std::launch::async, [this] { return StockInElsewhere("R", 8); });
  const TProcessResult leftResult = left.get();
  const TProcessResult rightResult = right.get();
  ASSERT_EQ(leftResult.ExitCode, 0) << leftResult.Err;
  ASSERT_EQ(rightResult.ExitCode, 0) << rightResult.Err;
  Open().T1.SetFiltered(false);
  EXPECT_EQ(CodesStartingWith("L"), Numbered("L", 8));
  EXPECT_EQ(CodesStartingWith("R"), Numbered("R", 8));
}

}  // namespace
