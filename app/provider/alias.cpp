/*
 * Makes aliases of the form text, hyphen, number. generateRandomAlias draws the number, asks the
 * platform for a model and passes both to aliasForModel, which prefers the tidied model and turns
 * to the short form when the result would be too long.
 */
#include "provider/alias.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <array>
#include <exception>

namespace bryndle {

namespace {

const QString kDevice = QStringLiteral("Device");

QString formatModel(const QString& model) {
  if (model.isEmpty()) return kDevice;
  static const QRegularExpression whiteSpace(QStringLiteral("\\s+"));
  return model.trimmed().replace(whiteSpace, QStringLiteral(" "));
}

QString shortModel(const QString& model) {
  if (model.isEmpty()) return kDevice;
  const QString trimmed = model.trimmed();
  static const std::array<QString, 8> brands = {
      QStringLiteral("Samsung"), QStringLiteral("Apple"),  QStringLiteral("Xiaomi"),
      QStringLiteral("OnePlus"), QStringLiteral("Google"), QStringLiteral("Huawei"),
      QStringLiteral("Oppo"),    QStringLiteral("Vivo")};
  for (const QString& brand : brands) {
    // A brand counts only at the very start and in this exact case. A model that is nothing but
    // the brand falls through to the cut below.
    if (!trimmed.startsWith(brand)) continue;
    const QString rest = trimmed.mid(brand.size()).trimmed();
    if (!rest.isEmpty()) return rest;
  }
  return trimmed.left(10);
}

QString withNumber(const QString& text, int number) {
  return text + QLatin1Char('-') + QString::number(number);
}

}  // namespace

int drawAliasNumber() { return int(QRandomGenerator::global()->bounded(1000, 10000)); }

QString generateFallbackAlias() { return withNumber(kDevice, drawAliasNumber()); }

QString aliasForModel(const std::optional<QString>& model, int number) {
  if (!model) return withNumber(kDevice, number);
  const QString formatted = withNumber(formatModel(*model), number);
  // A four-digit number adds five characters: a tidied model of 15 gives 20 and is kept, one of 16
  // gives 21 and is shortened.
  if (formatted.size() < 21) return formatted;
  return withNumber(shortModel(*model), number);
}

QCoro::Task<QString> generateRandomAlias(std::function<DeviceInfoResult()> platformInfo) {
  // Drawn outside the try, so that the fallback in the catch can use it too.
  const int number = drawAliasNumber();
  try {
    co_return aliasForModel(platformInfo ? platformInfo().deviceModel : std::nullopt, number);
  } catch (const std::exception&) {
    co_return withNumber(kDevice, number);
  }
}

}  // namespace bryndle
