/*
 * Gives a test a running ServerService, a window and a temporary inbox. SetUp prepares the folder
 * and the fake host first, because the server's dependencies take the host, then starts the server
 * and shows the window. Tests address the server through url(), which needs the port SetUp stored,
 * and follow a transfer through session().
 */
#pragma once

#include <QDir>
#include <QSslCertificate>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

#include "receive/receive_test_support.h"
#include "support/screen_fixture.h"

namespace bryndle::test {

// The screens of an incoming transfer over a real server on 127.0.0.1, into a temporary
// destination, with curl as the sending peer.
class ReceivingScreensFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root_.isValid());
    destination_ = root_.filePath(QStringLiteral("inbox"));
    ASSERT_TRUE(QDir().mkpath(destination_));
    host_->settings.destination = destination_;
    AppContext& context = *fixture_.context;
    ServerService::Dependencies dependencies =
        testServerDependencies(context.progress, context.selectedReceivingFiles, saver_);
    dependencies.receiveHost = host_;
    dependencies.receivePresenter = context.receivePresenter;
    context.server = std::make_unique<ServerService>(std::move(dependencies));
    // The presenter is a dependency of the server, so the controller it needs can be handed to it
    // once the server exists.
    context.receivePresenter->setController(&context.server->receiveController());
    ASSERT_TRUE(context.server->startServer(QStringLiteral("Receiver"), false, 0));
    port_ = context.server->state()->httpServer->port();
    fixture_.showRoot(QSize(500, 700));
  }

  ServerService& server() { return *fixture_.context->server; }
  const ReceiveSessionState* session() {
    // Null without a server state or without a session in it.
    return server().state() && server().state()->session ? &*server().state()->session : nullptr;
  }

  // `path` on the server, with the query's values percent-encoded.
  QString url(const QString& path, const QList<std::pair<QString, QString>>& query = {}) const {
    QString text = QStringLiteral("http://127.0.0.1:") + QString::number(port_) + path;
    for (qsizetype i = 0; i < query.size(); ++i) {
      // A value "x y" under the name "a" becomes "?a=x%20y"; names are appended unencoded.
      text += (i == 0 ? QLatin1Char('?') : QLatin1Char('&')) + query[i].first + QLatin1Char('=') +
              QString::fromLatin1(QUrl::toPercentEncoding(query[i].second));
    }
    return text;
  }

  QTemporaryDir root_;
  QString destination_;
  std::shared_ptr<FakeReceiveHost> host_ = std::make_shared<FakeReceiveHost>();
  FileSaver saver_;
  ScreenFixture fixture_;
  quint16 port_ = 0;
  int runs_ = 0;
};

}  // namespace bryndle::test
