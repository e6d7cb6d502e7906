/*
 * Gives each test its own temporary folder and its own TLS server, and builds clients that present
 * the device's identity. A test writes a file into the folder, opens it and hands the open device
 * to the upload together with headers that state its length. The server then holds what arrived,
 * for the test to compare.
 */
#pragma once

#include <gtest/gtest.h>

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "common/http/custom_http_client.h"
#include "support/await_task.h"
#include "test_http_server.h"
#include "test_identity.h"

// What the tests of CustomHttpClient share: the identities, a file to upload and a server.
namespace bryndle::custom_client_test {

using namespace std::chrono_literals;
using test::awaitTask;
using test::ReceivedRequest;
using test::TestHttpServer;
using test::TestIdentity;
using test::TestResponse;

using test::serverIdentity;
using test::strangerIdentity;
// The identity this device presents.
inline const TestIdentity& deviceIdentity() { return test::clientIdentity(); }

// Both PEM texts are plain strings, so swapping them would still compile: the private key goes
// first and the certificate third.
inline StoredSecurityContext contextOf(const TestIdentity& identity) {
  return {QString::fromLatin1(identity.privateKeyPem), QString(),
          QString::fromLatin1(identity.certificatePem), identity.fingerprint};
}
inline StoredSecurityContext deviceContext() { return contextOf(deviceIdentity()); }

// Throws because gtest's ASSERT macros need a function that returns void. The caller owns the open
// device.
inline std::unique_ptr<QIODevice> openFile(const QString& path) {
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open test file");
  return file;
}

// The size is whatever the test claims and is not measured, so a test can also declare a wrong
// length.
inline HttpHeaders uploadHeaders(qint64 size) {
  return {{QByteArrayLiteral("Content-Length"), QByteArray::number(size)},
          {QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/octet-stream")}};
}

// A space, an ampersand and a plus sign would each change the query's meaning if sent unescaped.
inline const HttpQuery kUploadQuery = {{QStringLiteral("sessionId"), QStringLiteral("s 1")},
                                       {QStringLiteral("fileId"), QStringLiteral("f&1")},
                                       {QStringLiteral("token"), QStringLiteral("t+1")}};

class CustomHttpClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<CustomHttpClient> client(std::chrono::milliseconds timeout = 30s) {
    return CustomHttpClientImpl::create(timeout, deviceContext());
  }
  // The QFile closes when it goes out of scope, so the content is on disk before the path is used.
  QString writeFile(const QString& name, const QByteArray& content) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
    return path;
  }
  // Grows the file without writing to it; it reads back as zeros and, where the file system
  // allows, takes hardly any disk space.
  QString sparseFile(const QString& name, qint64 size) {
    const QString path = folder.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    EXPECT_TRUE(file.resize(size));
    return path;
  }

  QTemporaryDir folder;
  TestHttpServer server{&serverIdentity()};
};

// The fixed seed gives the same bytes on every run, so a failure can be repeated.
inline QByteArray randomBytes(qsizetype size) {
  QByteArray bytes(size, Qt::Uninitialized);
  QRandomGenerator generator(7);
  for (qsizetype i = 0; i < size; ++i) bytes[i] = static_cast<char>(generator.bounded(256));
  return bytes;
}

}  // namespace bryndle::custom_client_test
