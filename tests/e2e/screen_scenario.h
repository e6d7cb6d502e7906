#pragma once

#include <QElapsedTimer>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class QWidget;

namespace bryndle::e2e {

// One line of a scenario: a verb, the widgets it is about and what follows them.
//
//   click  SELECTOR            a press of the left button on the one visible, enabled widget
//   type   SELECTOR TEXT       keys typed into it (after it takes the focus)
//   key    SELECTOR KEY        one key, by its name ("Return", "Escape", "Ctrl+A")
//   wait   SELECTOR            until one is visible
//   gone   SELECTOR            until none is visible
//   enabled / disabled SELECTOR
//   fits   SELECTOR            until no visible one (a scroll area) scrolls sideways
//   text   SELECTOR TEXT       until a visible one shows exactly TEXT
//   contains SELECTOR TEXT     until a visible one shows TEXT somewhere
//   choose-files PATH...       the open file dialog, when it shows, answered with these files
//                              (one folder; double quotes around paths with blanks)
//   resize WIDTH HEIGHT        the main window's size
//   shot   NAME                the main window to NAME.png in the screenshot folder
//   row    VIEW[Text]          until the item view named VIEW has a row with a column
//                              showing exactly Text
//   cell   VIEW[Text] COLUMN   a press on that column of that row: on its check box when it
//                              has one, else in its middle
//   until-file PATH            until the file exists (a script outside says it may go on)
//
// A SELECTOR is an object name, `name[Text]` for the one among them that shows Text itself or
// in a widget inside it, or `[Text]` for any widget that shows Text itself. `${var}` is
// replaced by the value given with --set var=value; `#` starts a comment line.
struct ScenarioStep {
  int line = 0;
  QString source;
  QString verb;
  QString name;
  std::optional<QString> shows;
  QString argument;
};

// Parses a scenario; nothing and `error` set when a line cannot be understood.
std::optional<std::vector<ScenarioStep>> parseScenario(const QString& text,
                                                       const QMap<QString, QString>& variables,
                                                       QString* error);

// Runs the steps one after the other on the event loop, as a user would: each step waits
// until the screen lets it act (bounded by the step's time limit), acts, and the next one
// begins. Nothing here blocks or spins a loop of its own.
class ScenarioRun {
 public:
  struct Options {
    int stepTimeoutMs = 60000;
    // Where shots go, and the picture of the window when a step fails; empty: none.
    QString screenshotDir;
  };
  using Done = std::function<void(bool ok, QString message)>;

  ScenarioRun(std::vector<ScenarioStep> steps, Options options, Done done);
  void start();

 private:
  enum class Outcome { done, notYet, failed };
  void poll();
  Outcome attempt(const ScenarioStep& step, QString* why);
  Outcome attemptOnRow(const ScenarioStep& step, QString* why);
  void finish(bool ok, const QString& message);
  void saveShot(const QString& name);

  std::vector<ScenarioStep> steps_;
  Options options_;
  Done done_;
  std::size_t index_ = 0;
  bool finished_ = false;
  QTimer timer_;
  QElapsedTimer sinceStart_;
  QElapsedTimer sinceStep_;
};

// Every visible widget of the application that the selector picks, in a fixed order.
std::vector<QWidget*> visibleMatches(const QString& name, const std::optional<QString>& shows);
// Types the text into the widget: ASCII as key presses, everything else as an input method
// commits it (QTest's keys abort on characters outside Latin-1).
void typeText(QWidget* widget, const QString& text);
// What a widget shows as text (label, button, line or text edit), or nothing.
std::optional<QString> shownText(const QWidget* widget);

}  // namespace bryndle::e2e
