#pragma once

#include <QIODevice>
#include <QString>

#include <memory>
#include <optional>

namespace bryndle {

// The body of one upload, read from its source only as fast as the connection takes it,
// straight into the reader's buffer (the reader decides the chunk size). It delivers exactly the
// announced number of bytes or fails: a file that turned out shorter or longer than announced
// ends the body early with an error (the request then fails) instead of sending a body of the
// wrong content. The source stays shared with the caller, who can stop it at any time, also
// while the request still holds this device.
class UploadBodyDevice : public QIODevice {
 public:
  // The caller's handle on the source and on the outcome of reading it.
  struct Source {
    std::unique_ptr<QIODevice> device;
    std::optional<QString> failure;  // why the body ended early
    void stop() {
      if (device) device->close();
    }
  };

  // `source` must be open for reading.
  UploadBodyDevice(std::shared_ptr<Source> source, qint64 length, QObject* parent = nullptr);

  bool isSequential() const override { return true; }
  // Starts the body again from its first byte, for a second try of the request; false when
  // the source cannot go back or has failed.
  bool reset() override;

 protected:
  qint64 readData(char* data, qint64 maxSize) override;
  qint64 writeData(const char*, qint64) override { return -1; }

 private:
  void fail(const QString& reason);

  std::shared_ptr<Source> source_;
  qint64 length_;
  qint64 delivered_ = 0;
};

}  // namespace bryndle
