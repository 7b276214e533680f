// The barcode scanner of the window: settings from run.prf at activation, codes routed by the
// state of the receipt table, and a port failure switching it off. The scanner is played by
// writing to the master side of a pseudo-terminal.

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>

#include "ReceiptWindowFixture.h"

namespace {

class TPseudoTerminal {
 public:
  TPseudoTerminal() {
    FMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0) ADD_FAILURE() << "no pseudo-terminal";
    FSlave = ptsname(FMaster);
  }
  ~TPseudoTerminal() { CloseMaster(); }
  const std::string& SlavePath() const { return FSlave; }
  void Write(const std::string& bytes) const {
    ASSERT_EQ(write(FMaster, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseMaster() {
    if (FMaster >= 0) close(FMaster);
    FMaster = -1;
  }

 private:
  int FMaster = -1;
  std::string FSlave;
};

class TScannerTest : public TReceiptWindowTest {
 protected:
  void WriteSettings(const std::string& keys) {
    WriteFile("run.prf", "[Scanner]\r\nDevice=" + Pty.SlavePath() + "\r\n" + keys);
  }
  TPseudoTerminal Pty;
};

TEST_F(TScannerTest, CodesGoToTheSearchBoxWhileBrowsingAndToTheEntryFieldWhileEntering) {
  WriteSettings("Port=1\r\nBaudRate=9600\r\nByteSize=9\r\nTimeOut=50\r\n");
  Tfrm_lhutnik& window = Open();
  ASSERT_TRUE(window.BARScan.Active());
  EXPECT_EQ(window.BARScan.ByteSize(), 8);

  Pty.Write("9771210107001\r");
  QTRY_COMPARE(window.ed_find->text(), QStringLiteral("9771210107001"));
  EXPECT_TRUE(window.ed_id_produktu->text().isEmpty());

  Click(window.sBitBtn1);
  Pty.Write("A8594001234567\r");  // only digits make a code
  QTRY_COMPARE(window.ed_id_produktu->text(), QStringLiteral("8594001234567"));
  EXPECT_EQ(window.ed_find->text(), QStringLiteral("9771210107001"));
}

TEST_F(TScannerTest, IncompleteSettingsLeaveTheScannerOff) {
  WriteSettings("Port=1\r\nBaudRate=9600\r\nTimeOut=50\r\n");
  Tfrm_lhutnik& window = Open();
  EXPECT_FALSE(window.BARScan.Active());
  EXPECT_EQ(window.BARScan.BaudRate(), 9600);
  EXPECT_TRUE(Errors().empty());
}

TEST_F(TScannerTest, FatalPortErrorSwitchesTheScannerOffUntilTheNextActivation) {
  WriteSettings("Port=1\r\nBaudRate=9600\r\nByteSize=8\r\nTimeOut=50\r\n");
  Tfrm_lhutnik& window = Open();
  ASSERT_TRUE(window.BARScan.Active());
  Pty.CloseMaster();
  QTRY_VERIFY(!window.BARScan.Active());

  // Coming back to the window from another one reads the settings again.
  TPseudoTerminal next;
  WriteFile("run.prf", "[Scanner]\r\nDevice=" + next.SlavePath() + "\r\nPort=1\r\nBaudRate=9600\r\nByteSize=8\r\nTimeOut=50\r\n");
  QWidget other;
  other.show();
  QApplication::setActiveWindow(&other);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
  QApplication::setActiveWindow(&window);
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  EXPECT_TRUE(window.BARScan.Active());
  next.Write("8594001234561\r");
  QTRY_COMPARE(window.ed_find->text(), QStringLiteral("8594001234561"));
}

}  // namespace
