#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace bryndle {

class IncomingRequest;

// A readable browser and system name from a user-agent text. The first match wins, so a
// browser whose agent text also names Chrome or Safari reports as that one.
class UserAgentAnalyzer {
 public:
  static std::optional<QString> system(QStringView userAgent);
  static std::optional<QString> browser(QStringView userAgent);
  // browser + " (" + system + ")" when both are known, else the known one, else "Unknown".
  static QString deviceInfo(const std::optional<QString>& userAgent);
};

// The device information of a browser's request, from its first "user-agent" header.
QString deviceInfo(const IncomingRequest& request);

}  // namespace bryndle
