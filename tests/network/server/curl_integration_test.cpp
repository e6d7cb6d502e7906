/*
 * Runs the curl program as a separate process against the fixture's server and checks exit codes,
 * statuses and bodies over plain HTTP, TLS, and TLS with a client certificate. Each test hands its
 * own options to one helper, which adds the address, the TLS options and the output options, turns
 * the event loop until curl ends, and collects the answer. The body travels through a file of one
 * fixed name in the fixture's temporary directory, so the requests of a test must run one after
 * another.
 */
#include <gtest/gtest.h>

#include <QProcess>
#include <QSslCertificate>
#include <QTemporaryDir>

#include "common/http/tls_configuration.h"
#include "network/server/http_server_fixture.h"

namespace bryndle {
namespace {

using namespace bryndle::test;

// The defaults stand for failure: -1 if curl crashed or had to be killed, status 0 if no HTTP
// answer came.
struct CurlResult {
  int exitCode = -1;
  int status = 0;
  QByteArray body;
};

// Drives the server with curl as the client; the event loop keeps running meanwhile, so the
// server (on this thread) can answer.
class CurlTest : public HttpServerFixture {
 protected:
  // The body goes to a file and only the status code to standard output, so neither has to be cut
  // out of the other. The proxy option keeps a proxy set in the environment away from the loopback
  // address.
  CurlResult curl(QStringList arguments, const QString& path) {
    const bool tls = GetParam() != Transport::plain;
    const QString url =
        (tls ? QStringLiteral("https://127.0.0.1:") : QStringLiteral("http://127.0.0.1:")) +
        QString::number(server_->port()) + path;
    arguments << QStringLiteral("--silent") << QStringLiteral("--noproxy") << QStringLiteral("*")
              << QStringLiteral("--max-time") << QStringLiteral("30") << QStringLiteral("--output")
              << dir_.filePath(QStringLiteral("body")) << QStringLiteral("--write-out")
              << QStringLiteral("%{http_code}");
    if (tls) arguments << QStringLiteral("--insecure");
    if (GetParam() == Transport::tlsWithClientCertificate) {
      arguments << QStringLiteral("--cert") << clientTestIdentity().certificatePath
                << QStringLiteral("--key") << clientTestIdentity().keyPath;
    }
    arguments << url;
    QProcess process;
    process.start(QStringLiteral("curl"), arguments);
    // Twice curl's own limit of 30 seconds, so a stuck transfer normally ends with curl's exit
    // code and not with the kill below.
    const bool finished =
        processEventsUntil([&] { return process.state() == QProcess::NotRunning; }, 60000);
    if (!finished) process.kill();
    CurlResult result;
    result.exitCode =
        finished && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    // curl prints 000 when no answer came, which becomes 0, as empty output does.
    result.status = process.readAllStandardOutput().toInt();
    QFile body(dir_.filePath(QStringLiteral("body")));
    if (body.open(QIODevice::ReadOnly)) result.body = body.readAll();
    // Without this, a later call whose curl writes no file would read the body of this one.
    QFile::remove(dir_.filePath(QStringLiteral("body")));
    return result;
  }

  QString makeFile(const QString& name, qint64 size) {
    QFile file(dir_.filePath(name));
    file.open(QIODevice::WriteOnly);
    const QByteArray block(1024 * 1024, 'q');
    // The last block is cut to what remains: a size of 2.5 MiB is written as 1, 1 and 0.5 MiB.
    for (qint64 written = 0; written < size; written += block.size())
      file.write(block.left(std::min<qint64>(block.size(), size - written)));
    return file.fileName();
  }

  QTemporaryDir dir_;
};

TEST_P(CurlTest, GetsJsonAndTheFingerprintOfItsCertificate) {
  auto result = curl({}, QStringLiteral("/json"));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(result.body, QByteArray(R"({"b":1,"a":"x"})"));

  result =
      curl({QStringLiteral("--data-binary"), QStringLiteral("{\"k\":1}")}, QStringLiteral("/echo"));
  EXPECT_EQ(result.status, 200);
  const auto json = parse(result.body);
  EXPECT_EQ(json["body"], "{\"k\":1}");
  EXPECT_EQ(json["ip"], "127.0.0.1");
  // Only a client that presents a certificate has a fingerprint; plain HTTP and TLS without one
  // both expect an empty string.
  const std::string expected =
      GetParam() == Transport::tlsWithClientCertificate
          ? certificateFingerprint(QSslCertificate(clientTestIdentity().certificatePem))
                .toStdString()
          : std::string();
  EXPECT_EQ(json["fingerprint"], expected);
}

TEST_P(CurlTest, OtherMethodsAndPathsGetPlainNotFound) {
  // The first two use a wrong method on a path that answers GET, the third a missing path over
  // HTTP/1.0. All get the same 404, not a 405.
  for (const QStringList& arguments : {QStringList{QStringLiteral("-X"), QStringLiteral("PUT")},
                                       QStringList{QStringLiteral("-X"), QStringLiteral("POST")},
                                       QStringList{QStringLiteral("--http1.0")}}) {
    const auto result =
        curl(arguments, arguments.contains(QStringLiteral("--http1.0")) ? QStringLiteral("/missing")
                                                                        : QStringLiteral("/json"));
    EXPECT_EQ(result.status, 404);
    EXPECT_EQ(result.body, QByteArray("Not found"));
  }
}

// curl adds the Expect header by itself for a body this large and holds the body back until the
// server agrees or a short wait ends.
TEST_P(CurlTest, UploadsALargeBodyWithExpectContinue) {
  const QString file = makeFile(QStringLiteral("upload.bin"), 24 * 1024 * 1024);
  const auto result =
      curl({QStringLiteral("--data-binary"), QLatin1Char('@') + file}, QStringLiteral("/stream"));
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.status, 200);
  EXPECT_EQ(parse(result.body)["size"], 24 * 1024 * 1024);
}

TEST_P(CurlTest, SeesTheStatusOfAnEarlyRefusal) {
  const QString file = makeFile(QStringLiteral("refused.bin"), 48 * 1024 * 1024);
  // The empty form removes the header, so curl sends the body at once and the refusal meets an
  // upload under way.
  for (const QString& expect :
       {QStringLiteral("Expect: 100-continue"), QStringLiteral("Expect:")}) {
    SCOPED_TRACE(expect.toStdString());
    const auto result = curl(
        {QStringLiteral("-H"), expect, QStringLiteral("--data-binary"), QLatin1Char('@') + file},
        QStringLiteral("/refuse"));
    EXPECT_EQ(result.status, 403);
    EXPECT_EQ(parse(result.body)["message"], "Refused early");
  }
  EXPECT_TRUE(waitNoConnections());
}

INSTANTIATE_TEST_SUITE_P(Transports, CurlTest,
                         ::testing::Values(Transport::plain, Transport::tls,
                                           Transport::tlsWithClientCertificate),
                         transportName);

}  // namespace
}  // namespace bryndle
