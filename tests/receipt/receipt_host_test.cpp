// The host program: a copy of it and of the module in a folder of their own, with the data
// folder database/ beside them, run as a person runs it.

#include "ReceiptWindowFixture.h"
#include "RunProcess.h"

#include <QImage>

namespace {

class THostTest : public TReceiptWindowTest {
 protected:
  void CopyProgram(bool withModule) {
    std::filesystem::copy_file(LHUTNIK_HOST_PATH, Folder / "lhutnik");
    if (withModule) std::filesystem::copy_file(LHUTNIK_MODULE_PATH, Folder / "liblhutnik.so");
  }
  TProcessResult Run(const std::vector<std::string>& args) {
    return RunProcess((Folder / "lhutnik").string(), args, {"ASAN_OPTIONS=detect_leaks=0"});
  }
};

TEST_F(THostTest, ScreenshotShowsTheWindowSavesItAndExits) {
  CopyProgram(true);
  WriteFile("podkat.prf", "Mléčné výrobky\r\nPečivo\r\n");
  const TProcessResult result = Run({"--screenshot", (Folder / "shot.png").string()});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  QImage picture((Folder / "shot.png").c_str());
  ASSERT_FALSE(picture.isNull()) << result.Err;
  EXPECT_GT(picture.width(), 400);
}

TEST_F(THostTest, ScreenshotPrintsTheMessagesTheWindowShows) {
  CopyProgram(true);
  const TProcessResult result = Run({"--screenshot", (Folder / "shot.png").string()});
  EXPECT_EQ(result.ExitCode, 0) << result.Err;
  EXPECT_NE(result.Err.find("lhutnik: Nemáte založenou žádnou podkategorii."), std::string::npos) << result.Err;
}

TEST_F(THostTest, MissingModuleIsReportedClearly) {
  CopyProgram(false);
  const TProcessResult result = Run({});
  EXPECT_EQ(result.ExitCode, 1);
  EXPECT_NE(result.Err.find("lhutnik: cannot load the receipt module"), std::string::npos) << result.Err;
  EXPECT_NE(result.Err.find("liblhutnik.so"), std::string::npos);
}

}  // namespace
