// Two windows in two processes on one delivery: while the other window edits it, this one is
// told so in Czech and stays as it was; once the other has let it go, the edit goes on.

#include <future>

#include "ReceiptWindowFixture.h"
#include "RunProcess.h"

namespace {

class TEditLockTest : public TReceiptWindowTest {
 protected:
  void SetUp() override {
    TReceiptWindowTest::SetUp();
    SetLhutnikToday(nullptr);
  }

  bool WaitForFile(const std::filesystem::path& path) {
    for (int i = 0; i < 3000 && !std::filesystem::exists(path); ++i) QTest::qWait(20);
    return std::filesystem::exists(path);
  }
};

TEST_F(TEditLockTest, ADeliveryTheOtherWindowEditsIsRefusedInCzechUntilItIsLetGo) {
  SeedReceipts({{"111", "Jogurt"}, {"222", "Máslo"}});
  auto other = std::async(std::launch::async, [this] {
    return RunProcess(RECEIPT_EDIT_CHILD, {Folder.string(), "111"}, {"QT_QPA_PLATFORM=offscreen"});
  });
  ASSERT_TRUE(WaitForFile(Folder / "editing"));
  Tfrm_lhutnik& window = Open();
  window.T1.SetFiltered(false);
  ASSERT_TRUE(window.T1.Locate("EAN", TVariant(std::string("111")), {}));
  Click(window.sBitBtn5);
  EXPECT_EQ(window.T1.State(), dsBrowse);
  ASSERT_EQ(Errors().size(), 1u);
  EXPECT_TRUE(Errors()[0].startsWith(QStringLiteral("Dodávku právě upravuje jiné okno, zkuste to za chvíli.")))
      << Errors()[0].toStdString();

  std::ofstream(Folder / "release") << "release\n";
  const TProcessResult result = other.get();
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  QTRY_VERIFY_WITH_TIMEOUT(window.sBitBtn5->isEnabled(), 700);
  Click(window.sBitBtn5);
  EXPECT_EQ(window.T1.State(), dsEdit);
  EXPECT_EQ(Errors().size(), 1u) << Errors().back().toStdString();
}

}  // namespace
