/*
 * Runs a serial barcode scanner on Qt's event loop. readyRead feeds ReadAvailable, which gathers
 * digits into FCode; FinishCode hands the code over at a non-digit or when the single-shot
 * FSilence timer fires. Serial settings are reapplied at once to an open port, while port and
 * device changes reopen it. Port errors are queued to ShutDown, and FOpening discards the ones
 * from an earlier opening.
 */
#include "platform/serial/BarcodeScanner.h"

#include <cerrno>

TBarcodeScanner::TBarcodeScanner(QObject* parent) : QObject(parent) {
  FSilence.setSingleShot(true);
  connect(&FSilence, &QTimer::timeout, this, &TBarcodeScanner::FinishCode);
  connect(&FSerialPort, &QSerialPort::readyRead, this, &TBarcodeScanner::ReadAvailable);
  connect(&FSerialPort, &QSerialPort::errorOccurred, this, &TBarcodeScanner::PortError);
}

TBarcodeScanner::~TBarcodeScanner() { Close(); }

QString TBarcodeScanner::DevicePath() const {
  // With no device set, Port 3 gives /dev/ttyS2.
  return FDevice.isEmpty() ? QStringLiteral("/dev/ttyS%1").arg(FPort - 1) : FDevice;
}

// Reopens also for the same number, as the settings are applied at every activation.
void TBarcodeScanner::SetPort(int port) {
  FPort = port;
  Reopen();
}

void TBarcodeScanner::SetDevice(const QString& device) {
  if (device == FDevice) return;
  FDevice = device;
  Reopen();
}

void TBarcodeScanner::SetBaudRate(int baudRate) {
  FBaudRate = baudRate;
  if (FActive) Configure();
}

void TBarcodeScanner::SetByteSize(int byteSize) {
  FByteSize = byteSize >= 5 && byteSize <= 8 ? byteSize : 8;
  if (FActive) Configure();
}

void TBarcodeScanner::SetParity(QSerialPort::Parity parity) {
  FParity = parity;
  if (FActive) Configure();
}

void TBarcodeScanner::SetStopBits(QSerialPort::StopBits stopBits) {
  FStopBits = stopBits;
  if (FActive) Configure();
}

void TBarcodeScanner::SetFlowControl(QSerialPort::FlowControl flowControl) {
  FFlowControl = flowControl;
  if (FActive) Configure();
}

void TBarcodeScanner::SetTimeOut(int milliseconds) { FTimeOut = milliseconds; }

void TBarcodeScanner::SetActive(bool active) {
  if (active == FActive) return;
  if (active)
    Open();
  else
    Close();
}

void TBarcodeScanner::Reopen() {
  if (!FActive) return;
  Close();
  Open();
}

void TBarcodeScanner::Open() {
  FSerialPort.setPortName(DevicePath());
  if (!FSerialPort.open(QIODevice::ReadWrite))
    throw EScannerError("Cannot open the serial port " + DevicePath().toStdString() + ": " +
                        FSerialPort.errorString().toStdString());
  try {
    Configure();
  } catch (...) {
    FSerialPort.close();
    throw;
  }
  // FActive is set only after opening and configuring both succeeded, so any failure leaves the
  // scanner off.
  FActive = true;
  ++FOpening;
}

void TBarcodeScanner::Close() {
  // Dropping the partial code and stopping the timer means nothing gathered before a close is
  // delivered after it.
  FActive = false;
  FSilence.stop();
  FCode.clear();
  if (FSerialPort.isOpen()) FSerialPort.close();
}

void TBarcodeScanner::Configure() {
  // The && chain stops at the first setting the port rejects, so errorString describes that one.
  const bool ok = FSerialPort.setBaudRate(FBaudRate) &&
                  FSerialPort.setDataBits(static_cast<QSerialPort::DataBits>(FByteSize)) &&
                  FSerialPort.setParity(FParity) && FSerialPort.setStopBits(FStopBits) &&
                  FSerialPort.setFlowControl(FFlowControl);
  if (!ok)
    throw EScannerError("Cannot configure the serial port " + DevicePath().toStdString() + ": " +
                        FSerialPort.errorString().toStdString());
}

void TBarcodeScanner::ReadAvailable() {
  for (const char c : FSerialPort.readAll()) {
    if (c >= '0' && c <= '9')
      FCode += QLatin1Char(c);
    else
      FinishCode();
    if (!FActive) return;  // a handler of BarCode switched the scanner off
  }
  // The timer restarts with every batch, so a code ends TimeOut ms after its last character; an
  // empty FCode needs no timer.
  if (FCode.isEmpty())
    FSilence.stop();
  else
    FSilence.start(FTimeOut);
}

void TBarcodeScanner::FinishCode() {
  FSilence.stop();
  if (FCode.isEmpty()) return;
  // FCode is cleared before the signal, so a handler that closes or feeds the scanner finds no
  // stale digits.
  const QString code = FCode;
  FCode.clear();
  emit BarCode(code);
}

void TBarcodeScanner::PortError(QSerialPort::SerialPortError error) {
  if (!FActive || error == QSerialPort::NoError || error == QSerialPort::TimeoutError) return;
  // errno is read at once, before later calls can change it.
  const int detail = errno;
  const QString message = FSerialPort.errorString();
  // The port is closed after the port's own error handling has returned: closing it from
  // inside its read notification would pull the buffer away under it.
  QMetaObject::invokeMethod(
      this,
      [this, error, detail, message, opening = FOpening] {
        // A reopening in between has raised FOpening, so an error of the old opening is dropped
        // here.
        if (opening == FOpening) ShutDown(error, detail, message);
      },
      Qt::QueuedConnection);
}

void TBarcodeScanner::ShutDown(int errorCode, int detail, const QString& message) {
  // A second queued error of the same opening finds the scanner already off and emits nothing.
  if (!FActive) return;
  Close();
  emit FatalError(errorCode, detail, message);
}
