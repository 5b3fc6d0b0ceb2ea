/*
 * Keeps a QSerialPort from Open until Close; a null port_ tells SetRts and Write that nothing is
 * open. Error texts start with the path as the caller gave it, not the resolved name. Errors are
 * cleared once reported, so a later call does not read an old one.
 */
#include "tx/qt_serial_line.h"

#include <QFileInfo>
#include <QSerialPort>

namespace zerun {

QtSerialLine::QtSerialLine() = default;
QtSerialLine::~QtSerialLine() {
  Close();
}

bool QtSerialLine::Open(const std::string& path, int baud, std::string* error) {
  // An earlier device is let go first, even if the new one then fails to open.
  Close();
  path_ = path;
  port_ = std::make_unique<QSerialPort>();
  // A bare name ("ttyUSB0") is a device in /dev; a relative path that
  // exists is taken from the working folder.
  QString name = QString::fromStdString(path);
  if (!name.startsWith('/') && QFileInfo::exists(name)) name = QFileInfo(name).absoluteFilePath();
  port_->setPortName(name);
  if (!port_->open(QIODevice::WriteOnly)) {
    *error = path + ": " + port_->errorString().toStdString();
    port_.reset();
    return false;
  }
  // The chain stops at the first setting refused, so errorString describes that one.
  const bool ok = port_->setBaudRate(baud) && port_->setDataBits(QSerialPort::Data8) &&
                  port_->setParity(QSerialPort::NoParity) &&
                  port_->setStopBits(QSerialPort::OneStop);
  if (!ok) {
    *error = path + ": " + port_->errorString().toStdString();
    Close();
    return false;
  }
  port_->clearError();
  return true;
}

RtsResult QtSerialLine::SetRts(bool on, std::string* error) {
  if (!port_) {
    *error = path_ + ": the port is not open";
    return RtsResult::kFailed;
  }
  if (port_->setRequestToSend(on)) return RtsResult::kOk;
  // Read before clearError wipes the code.
  const bool noLines = port_->error() == QSerialPort::UnsupportedOperationError;
  *error = path_ + ": " + port_->errorString().toStdString();
  port_->clearError();
  return noLines ? RtsResult::kNoModemLines : RtsResult::kFailed;
}

bool QtSerialLine::Write(const std::string& bytes, std::string* error) {
  if (!port_) {
    *error = path_ + ": the port is not open";
    return false;
  }
  const qint64 n = port_->write(bytes.data(), static_cast<qint64>(bytes.size()));
  // write only queues the bytes. The loop allows a second for each wait, not for the whole text;
  // an empty string skips it.
  bool ok = n == static_cast<qint64>(bytes.size());
  while (ok && port_->bytesToWrite() > 0) ok = port_->waitForBytesWritten(1000);
  if (!ok) {
    *error = path_ + ": " + port_->errorString().toStdString();
    port_->clearError();
  }
  return ok;
}

void QtSerialLine::Close() {
  if (port_ && port_->isOpen()) port_->close();
  port_.reset();
}

}  // namespace zerun
