#include "common/model/file_token.h"
#include "core/record_json.h"

#include <QRegularExpression>
#include <QSet>
#include <QUuid>

#include <gtest/gtest.h>

namespace bryndle {
namespace {

// A token is written as the random UUIDs it replaced were: version 4, lower case, hyphens.
TEST(FileTokenText, IsARandomUuidInItsUsualForm) {
  const QRegularExpression form(
      QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
  FileTokenSource source;
  QSet<QString> seen;
  // More than one batch of the source, and a single one beside them.
  for (int i = 0; i < 600; ++i) {
    const QString text = (i == 0 ? FileToken::random() : source.next()).toString();
    EXPECT_TRUE(form.match(text).hasMatch()) << text.toStdString();
    const QUuid uuid(text);
    EXPECT_EQ(uuid.version(), QUuid::Random);
    EXPECT_EQ(uuid.toString(QUuid::WithoutBraces), text);
    seen.insert(text);
  }
  EXPECT_EQ(seen.size(), 600);
}

TEST(FileTokenText, AppendsTheSameTextAsItWrites) {
  const FileToken token = FileToken::random();
  QByteArray out("x");
  token.appendTo(out);
  EXPECT_EQ(out, "x" + token.toString().toLatin1());
}

// Only the text a token is written as names it: an upload's token must match it exactly.
TEST(FileTokenParse, TakesOnlyTheWrittenForm) {
  const FileToken token = FileToken::random();
  const QString text = token.toString();
  EXPECT_EQ(FileToken::parse(text), token);
  const QString cases[] = {
      QString(),
      text.toUpper(),
      text.left(35),
      text + QLatin1Char('0'),
      QLatin1Char('{') + text.mid(1),
      QString(text).replace(8, 1, QLatin1Char('0')),
      QString(text).replace(0, 1, QLatin1Char('g')),
      QString(text).remove(QLatin1Char('-')),
  };
  for (const QString& other : cases) {
    if (other == text) continue;
    EXPECT_EQ(FileToken::parse(other), std::nullopt) << other.toStdString();
  }
}

TEST(FileTokenJson, TravelsAsItsText) {
  const FileToken token = FileToken::random();
  const ordered_json json = toJson(token);
  EXPECT_EQ(json, ordered_json(token.toString().toStdString()));
  EXPECT_EQ(fromJson<FileToken>(json), token);
  EXPECT_THROW(fromJson<FileToken>(ordered_json("not a token")), DecodeError);
  EXPECT_THROW(fromJson<FileToken>(ordered_json(7)), DecodeError);
}

}  // namespace
}  // namespace bryndle
