/*
 * Turns a user-agent text into a readable device name by looking for marker words in a fixed
 * order. The system and browser lookups each hand an ordered rule table to one search helper,
 * which gives the name of the first rule that hits. The device text joins the two results, and the
 * free function feeds it from a request's header. Nothing is kept between calls.
 */
#include "provider/network/server/user_agent_analyzer.h"

#include <initializer_list>
#include <utility>

#include "provider/network/server/incoming_request.h"

namespace bryndle {

namespace {

using Rule = std::pair<std::initializer_list<const char*>, const char*>;

// The search is case-sensitive, and the order of the rules decides, not the position of a word in
// the text. An empty text matches no rule and gives nullopt.
std::optional<QString> firstMatch(QStringView userAgent, std::initializer_list<Rule> rules) {
  for (const auto& [needles, name] : rules) {
    for (const char* needle : needles) {
      if (userAgent.contains(QLatin1String(needle))) return QString::fromLatin1(name);
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<QString> UserAgentAnalyzer::system(QStringView userAgent) {
  return firstMatch(userAgent, {
                                   {{"Win"}, "Windows"},
                                   {{"Android"}, "Android"},
                                   {{"Macintosh"}, "macOS"},
                                   {{"iPhone", "iPad", "iPod"}, "iOS"},
                                   {{"X11"}, "Linux"},
                               });
}

// Chrome stands before Safari because Chrome's own text names both: "Chrome/1 Safari/1" gives
// "Chrome", and with the two rules swapped it would give "Safari".
std::optional<QString> UserAgentAnalyzer::browser(QStringView userAgent) {
  return firstMatch(userAgent, {
                                   {{"Firefox"}, "Firefox"},
                                   {{"Chrome"}, "Chrome"},
                                   {{"Safari"}, "Safari"},
                                   {{"Opera", "OPR"}, "Opera"},
                                   {{"Edg"}, "Edge"},
                                   {{"MSIE", "Trident"}, "Internet Explorer"},
                                   {{"insomnia"}, "Insomnia"},
                               });
}

QString UserAgentAnalyzer::deviceInfo(const std::optional<QString>& userAgent) {
  if (!userAgent) return QStringLiteral("Unknown");
  const auto browserName = browser(*userAgent);
  const auto systemName = system(*userAgent);
  if (browserName && systemName)
    return *browserName + QStringLiteral(" (") + *systemName + QLatin1Char(')');
  if (browserName) return *browserName;
  if (systemName) return *systemName;
  return QStringLiteral("Unknown");
}

QString deviceInfo(const IncomingRequest& request) {
  return UserAgentAnalyzer::deviceInfo(request.header(QByteArrayLiteral("user-agent")));
}

}  // namespace bryndle
