/*
 * Plays the sending side of a transfer: it builds the JSON of an upload request, posts it with
 * curl in a separate run and finds the receiving screens that answer it. A test usually passes
 * twoFiles or message to post, keeps the returned run while the request waits, calls
 * waitForRequestPage and then uses click to decide. Lookups go to the top route, so a page below
 * has to be uncovered before its controls can be used.
 */
#pragma once

#include <QAbstractButton>
#include <QFile>
#include <QTest>

#include <gtest/gtest.h>

#include "pages/receive_page.h"
#include "pages/receiving_screens_fixture.h"

namespace bryndle::test {

// The screens of an incoming transfer over a real server, with curl as the sending peer.
class IncomingScreensTest : public ReceivingScreensFixture {
 protected:
  // Starts the request and returns without waiting for its answer, so the test can act as the user
  // meanwhile. The body goes through a file because a message of megabytes would not fit on a
  // command line, and --data-binary keeps its bytes unchanged. The counter rises twice per call,
  // so runs that overlap share neither a request nor an answer path.
  std::unique_ptr<CurlRun> post(const QString& target, const QByteArray& body,
                                QStringList extra = {}) {
    const QString bodyPath = root_.filePath(QStringLiteral("request-%1").arg(++runs_));
    QFile file(bodyPath);
    file.open(QIODevice::WriteOnly);
    file.write(body);
    // Closing flushes the body to disk before curl reads it.
    file.close();
    extra << QStringLiteral("-X") << QStringLiteral("POST") << QStringLiteral("--data-binary")
          << QLatin1Char('@') + bodyPath << target;
    return std::make_unique<CurlRun>(extra,
                                     root_.filePath(QStringLiteral("answer-%1").arg(++runs_)));
  }

  static nlohmann::ordered_json fileJson(
      const QString& id, const QString& name, qint64 size,
      const QString& type = QStringLiteral("application/octet-stream"),
      std::optional<QString> preview = std::nullopt) {
    nlohmann::ordered_json file{{"id", id.toStdString()},
                                {"fileName", name.toStdString()},
                                {"size", size},
                                {"fileType", type.toStdString()}};
    // Without a preview the key is absent, not null.
    if (preview) file["preview"] = preview->toStdString();
    return file;
  }

  static QByteArray request(std::vector<nlohmann::ordered_json> files,
                            const QString& alias = QStringLiteral("Sender")) {
    nlohmann::ordered_json map = nlohmann::ordered_json::object();
    // Files are keyed by id, so a repeated id would replace the earlier entry. The map starts as
    // an explicit object, which makes an empty list "{}" instead of null.
    for (const auto& file : files) map[file["id"].get<std::string>()] = file;
    return QByteArray::fromStdString(nlohmann::ordered_json{
        {"info",
         {{"alias", alias.toStdString()},
          {"version", "2.1"},
          {"deviceModel", "Test"},
          {"deviceType", "mobile"},
          {"fingerprint", "sender-fp"},
          {"port", 53317},
          {"protocol", "http"},
          {"download", false}}},
        {"files", map}}.dump());
  }
  static QByteArray twoFiles() {
    return request({fileJson(QStringLiteral("f1"), QStringLiteral("photo.JPG"), 5),
                    fileJson(QStringLiteral("f2"), QStringLiteral("notes.txt"), 3)});
  }
  // A message is a single text file whose content travels in the preview, so no upload has to
  // follow.
  static QByteArray message(const QString& text) {
    return request({fileJson(QStringLiteral("m"), QStringLiteral("m.txt"), text.size(),
                             QStringLiteral("text/plain"), text)});
  }

  // The request's page once it is on top.
  ReceivePage* waitForRequestPage() {
    // Gives null when the page does not appear in time or is of another type; callers should
    // assert on the result.
    const bool shown = processEventsUntil(
        [this] {
          ScreenRoute* top = fixture_.navigator().top();
          return top && top->name() == QStringLiteral("receive");
        },
        kWaitMs);
    return shown ? qobject_cast<ReceivePage*>(fixture_.navigator().top()->widget()) : nullptr;
  }

  // Null when the top page has no such child.
  template <class T = QAbstractButton>
  T* find(const QString& name) {
    ScreenRoute* top = fixture_.navigator().top();
    return top && top->widget() ? top->widget()->findChild<T*>(name) : nullptr;
  }

  // A failed assertion leaves only this function, and the test goes on after the call.
  void click(const QString& name) {
    auto* button = find(name);
    ASSERT_TRUE(button) << name.toStdString();
    ASSERT_TRUE(button->isVisible() && button->isEnabled()) << name.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
  }
};

}  // namespace bryndle::test
