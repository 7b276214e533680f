/*
 * Drives TBarcodeScanner through a pseudo-terminal. The scanner opens the slave as its device, the
 * test writes scanner bytes to the master, and a QSignalSpy collects BarCode while the event loop
 * runs. One QCoreApplication serves the whole program through a global test environment. Reading
 * scanner settings from an ini file is tested here as well.
 */
#include "platform/serial/BarcodeScanner.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/locale/ConvertError.h"
#include "platform/serial/IniFile.h"
#include "platform/serial/ScannerSettings.h"

namespace {

// A pseudo-terminal whose slave the scanner opens as its device; the test plays the scanner
// by writing to the master.
class TPseudoTerminal {
 public:
  TPseudoTerminal() {
    FMaster = posix_openpt(O_RDWR | O_NOCTTY);
    if (FMaster < 0 || grantpt(FMaster) != 0 || unlockpt(FMaster) != 0) ADD_FAILURE() << "no pseudo-terminal";
    FSlave = QString::fromLocal8Bit(ptsname(FMaster));
  }
  ~TPseudoTerminal() { CloseMaster(); }
  const QString& SlavePath() const { return FSlave; }
  void Write(const std::string& bytes) const {
    // ASSERT in a void helper returns only from Write, not from the calling test.
    ASSERT_EQ(write(FMaster, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void CloseMaster() {
    // Closing the master is what makes the scanner's port fail in the fatal-error test; -1 keeps
    // the destructor from closing it twice.
    if (FMaster >= 0) close(FMaster);
    FMaster = -1;
  }

 private:
  int FMaster = -1;
  QString FSlave;
};

// The scanner needs an event loop: one application object for the whole test program.
class TCoreApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Static, because QCoreApplication needs argc and argv to stay valid for its whole lifetime.
    static int argc = 1;
    static char name[] = "platform_serial_test";
    static char* argv[] = {name, nullptr};
    FApplication = std::make_unique<QCoreApplication>(argc, argv);
  }
  void TearDown() override { FApplication.reset(); }

 private:
  std::unique_ptr<QCoreApplication> FApplication;
};

[[maybe_unused]] ::testing::Environment* const CoreApplication =
    ::testing::AddGlobalTestEnvironment(new TCoreApplicationEnvironment);

class BarcodeScannerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The device is set before activation so the first open goes to the pseudo-terminal; the
    // one-second timeout keeps silence from ending codes unless a test shortens it.
    Scanner.SetDevice(Pty.SlavePath());
    Scanner.SetTimeOut(1000);
    Scanner.SetActive(true);
  }

  // The codes delivered until count of them have arrived (or five seconds have passed).
  QStringList WaitForCodes(int count) {
    // Up to 50 waits of 100 ms; the spy's wait runs the event loop so the scanner can read.
    for (int i = 0; i < 50 && Codes.count() < count; ++i) Codes.wait(100);
    QStringList codes;
    for (const QList<QVariant>& arguments : Codes) codes << arguments.at(0).toString();
    return codes;
  }

  TPseudoTerminal Pty;
  TBarcodeScanner Scanner;
  // Declared after Scanner, so the spy attaches to a built object and is destroyed before it.
  QSignalSpy Codes{&Scanner, &TBarcodeScanner::BarCode};
};

TEST_F(BarcodeScannerTest, CodeEndsAtCarriageReturn) {
  Pty.Write("8594001234567\r");
  EXPECT_EQ(WaitForCodes(1), QStringList{QStringLiteral("8594001234567")});
}

TEST_F(BarcodeScannerTest, DigitsSplitOverWritesMakeOneCode) {
  Pty.Write("8594");
  // The pauses make each piece its own read; the 1000 ms timeout outlasts them, so the pieces
  // still join.
  QTest::qWait(100);
  Pty.Write("0012");
  QTest::qWait(100);
  Pty.Write("34567\r");
  EXPECT_EQ(WaitForCodes(1), QStringList{QStringLiteral("8594001234567")});
  QTest::qWait(100);
  EXPECT_EQ(Codes.count(), 1);
}

TEST_F(BarcodeScannerTest, OtherCharactersEndCodesAndAreDropped) {
  Pty.Write("\r\n12a34\r\n\r\n-5-\r\n");
  EXPECT_EQ(WaitForCodes(3), (QStringList{QStringLiteral("12"), QStringLiteral("34"), QStringLiteral("5")}));
  QTest::qWait(100);
  EXPECT_EQ(Codes.count(), 3);  // no empty codes
}

TEST_F(BarcodeScannerTest, SilenceEndsCode) {
  // With 50 ms of silence, 123 is finished by the timer, and 45 starts a new code rather than
  // extending it.
  Scanner.SetTimeOut(50);
  Pty.Write("123");
  EXPECT_EQ(WaitForCodes(1), QStringList{QStringLiteral("123")});
  Pty.Write("45");
  EXPECT_EQ(WaitForCodes(2), (QStringList{QStringLiteral("123"), QStringLiteral("45")}));
}

TEST_F(BarcodeScannerTest, ClosedMasterIsFatalAndSwitchesOff) {
  QSignalSpy fatal(&Scanner, &TBarcodeScanner::FatalError);
  Pty.Write("12");
  Pty.CloseMaster();
  for (int i = 0; i < 50 && fatal.isEmpty(); ++i) fatal.wait(100);
  ASSERT_EQ(fatal.count(), 1);
  EXPECT_NE(fatal.at(0).at(0).toInt(), static_cast<int>(QSerialPort::NoError));
  EXPECT_FALSE(fatal.at(0).at(2).toString().isEmpty());
  EXPECT_FALSE(Scanner.Active());
  EXPECT_TRUE(Codes.isEmpty());  // the unfinished code is not delivered
}

TEST_F(BarcodeScannerTest, ChangingDeviceReopensOnTheNewOne) {
  TPseudoTerminal second;
  Scanner.SetDevice(second.SlavePath());
  ASSERT_TRUE(Scanner.Active());
  second.Write("42\r");
  EXPECT_EQ(WaitForCodes(1), QStringList{QStringLiteral("42")});
}

TEST_F(BarcodeScannerTest, PortThatCannotOpenRaisesAndStaysOff) {
  // Switched off first, so that setting the bad device does not reopen and the exception comes
  // from SetActive.
  Scanner.SetActive(false);
  Scanner.SetDevice(QStringLiteral("/dev/nonexistent-scanner"));
  try {
    Scanner.SetActive(true);
    ADD_FAILURE() << "no error";
  } catch (const EScannerError& error) {
    EXPECT_NE(std::string(error.what()).find("/dev/nonexistent-scanner"), std::string::npos) << error.what();
  }
  EXPECT_FALSE(Scanner.Active());
}

TEST(ScannerSettingsTest, AppliesKeysInOrderUntilOneFails) {
  QTemporaryDir dir;
  const auto apply = [&](const QByteArray& text, TBarcodeScanner& scanner) {
    QFile file(dir.filePath(QStringLiteral("run.prf")));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    ApplyScannerSettings(scanner, TIniFile(file.fileName()), QStringLiteral("Scanner"));
  };

  TBarcodeScanner scanner;
  // Section and key names match regardless of case, and Port 3 maps to /dev/ttyS2.
  apply("[scanner]\nPORT=3\nbaudrate=19200\nByteSize=9\nTimeOut=80\n", scanner);
  EXPECT_EQ(scanner.DevicePath(), QStringLiteral("/dev/ttyS2"));
  EXPECT_EQ(scanner.BaudRate(), 19200);
  EXPECT_EQ(scanner.ByteSize(), 8);  // 9 data bits are taken as 8
  EXPECT_EQ(scanner.TimeOut(), 80);
  EXPECT_FALSE(scanner.Active());

  struct TCase {
    QByteArray Text;
    const char* Error;
  };
  // Keys apply in file order until one throws: Port and BaudRate are already set, and TimeOut
  // keeps 50. The first text has no TimeOut key, and its error names an empty value.
  for (const TCase& c : {TCase{"[Scanner]\nDevice=/dev/ttyACM0\nPort=2\nBaudRate=4800\nByteSize=7\n", "'' is not a valid integer value"},
                         TCase{"[Scanner]\nPort=2\nBaudRate=4800\nByteSize=x7\nTimeOut=20\n", "'x7' is not a valid integer value"}}) {
    TBarcodeScanner partial;
    partial.SetTimeOut(50);
    try {
      apply(c.Text, partial);
      ADD_FAILURE() << "no error for " << c.Text.constData();
    } catch (const EConvertError& error) {
      EXPECT_STREQ(error.what(), c.Error);
    }
    EXPECT_EQ(partial.Port(), 2);
    EXPECT_EQ(partial.BaudRate(), 4800);
    EXPECT_EQ(partial.TimeOut(), 50);  // not reached
  }
}

TEST(ScannerSettingsTest, MissingFileSetsNothing) {
  TBarcodeScanner scanner;
  EXPECT_THROW(ApplyScannerSettings(scanner, TIniFile(QStringLiteral("/nonexistent/run.prf")), QStringLiteral("Scanner")),
               EConvertError);
  EXPECT_EQ(scanner.DevicePath(), QStringLiteral("/dev/ttyS0"));
  EXPECT_EQ(scanner.BaudRate(), 9600);
}

}  // namespace
