#pragma once
// The serial barcode scanner: reads characters from a serial port and hands over each code it
// assembles. A code is the run of digits "0".."9" received; any other character ends it (the
// carriage return a scanner sends, for instance) and is dropped, and so does a silence of
// TimeOut milliseconds after the last character. An empty run is no code. Codes are delivered
// with BarCode on the thread the scanner lives in (the window's).
//
// The port is /dev/ttyS{Port-1} (Port 1 is the first serial port), or Device when it names a
// path. Setting the port of an active scanner (even to the same number) or changing its device
// closes the port and opens it again. A failure of the open port (the device went away, reading fails) switches the scanner
// off and raises FatalError.

#include <QObject>
#include <QSerialPort>
#include <QString>
#include <QTimer>
#include <stdexcept>
#include <string>

// The port could not be opened or configured.
class EScannerError : public std::runtime_error {
 public:
  explicit EScannerError(const std::string& message) : std::runtime_error(message) {}
};

class TBarcodeScanner : public QObject {
  Q_OBJECT

 public:
  explicit TBarcodeScanner(QObject* parent = nullptr);
  ~TBarcodeScanner() override;

  int Port() const { return FPort; }
  void SetPort(int port);
  const QString& Device() const { return FDevice; }
  void SetDevice(const QString& device);
  // The path that opening uses.
  QString DevicePath() const;

  int BaudRate() const { return FBaudRate; }
  void SetBaudRate(int baudRate);
  // Data bits per character; what the port cannot do (below 5, above 8) is taken as 8.
  int ByteSize() const { return FByteSize; }
  void SetByteSize(int byteSize);
  QSerialPort::Parity Parity() const { return FParity; }
  void SetParity(QSerialPort::Parity parity);
  QSerialPort::StopBits StopBits() const { return FStopBits; }
  void SetStopBits(QSerialPort::StopBits stopBits);
  QSerialPort::FlowControl FlowControl() const { return FFlowControl; }
  void SetFlowControl(QSerialPort::FlowControl flowControl);
  // Milliseconds of silence after the last character that complete a code.
  int TimeOut() const { return FTimeOut; }
  void SetTimeOut(int milliseconds);

  bool Active() const { return FActive; }
  // Opens and configures the port (EScannerError when it cannot), or closes it.
  void SetActive(bool active);

 signals:
  void BarCode(const QString& code);
  // errorCode: the port's QSerialPort::SerialPortError; detail: the system error number as
  // far as the system reports one (0 otherwise).
  void FatalError(int errorCode, int detail, const QString& message);

 private:
  void Open();
  void Close();
  void Reopen();
  void Configure();
  void ReadAvailable();
  void FinishCode();
  void PortError(QSerialPort::SerialPortError error);
  void ShutDown(int errorCode, int detail, const QString& message);

  QSerialPort FSerialPort;
  QTimer FSilence;
  QString FCode;  // digits of the code being received
  int FPort = 1;
  QString FDevice;
  int FBaudRate = 9600;
  int FByteSize = 8;
  QSerialPort::Parity FParity = QSerialPort::NoParity;
  QSerialPort::StopBits FStopBits = QSerialPort::OneStop;
  QSerialPort::FlowControl FFlowControl = QSerialPort::HardwareControl;
  int FTimeOut = 50;
  bool FActive = false;
  unsigned FOpening = 0;  // counts the openings: an error of an earlier one closes no later one
};
