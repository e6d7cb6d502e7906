/*
 * Turns a scenario text into checked steps and plays them against the live widgets of this
 * process. Parsing rejects a malformed line before anything runs; after start(), a timer polls the
 * current step, and a step that cannot succeed yet is tried again until its time is up. Widgets
 * are looked up afresh on each try, so no pointer to one outlives a poll. The run ends once,
 * through the callback, with either the number of steps or the failed step and the names then
 * visible.
 */
#include "screen_scenario.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSet>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>

namespace bryndle::e2e {
namespace {

// What the parser demands after a verb. Where needsArgument is false, an argument is refused
// rather than ignored.
struct VerbRule {
  const char* verb;
  bool needsSelector;
  bool needsArgument;
};

// A verb listed here also needs its branch in attempt() or attemptOnRow(); with the table entry
// alone it parses, then ends in "unknown step" when it is played.
constexpr VerbRule kVerbs[] = {
    {"click", true, false},      {"type", true, true},          {"key", true, true},
    {"wait", true, false},       {"gone", true, false},         {"enabled", true, false},
    {"disabled", true, false},   {"text", true, true},          {"contains", true, true},
    {"fits", true, false},       {"choose-files", false, true}, {"resize", false, true},
    {"shot", false, true},       {"row", true, false},          {"cell", true, true},
    {"until-file", false, true},
};

// The pointer leads into the constant table, so it stays valid; null means that the verb is
// unknown.
const VerbRule* ruleOf(const QString& verb) {
  for (const VerbRule& rule : kVerbs) {
    if (verb == QLatin1String(rule.verb)) return &rule;
  }
  return nullptr;
}

QString describe(const QString& name, const std::optional<QString>& shows) {
  QString text =
      name.isEmpty() ? QStringLiteral("widget") : QStringLiteral("widget named %1").arg(name);
  if (shows) text += QStringLiteral(" showing \"%1\"").arg(*shows);
  return text;
}

// Lets a selector name a container and tell it apart by the text of something inside it, such as
// one card among several with the same name. Hidden descendants do not count, since a user could
// not read them.
bool showsWithin(const QWidget* widget, const QString& text) {
  if (shownText(widget) == text) return true;
  const auto children = widget->findChildren<QWidget*>();
  return std::any_of(children.begin(), children.end(), [&](const QWidget* child) {
    return child->isVisible() && shownText(child) == text;
  });
}

QMainWindow* mainWindow() {
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* window = qobject_cast<QMainWindow*>(widget)) return window;
  }
  return nullptr;
}

// What keeps a user from `widget`, if anything: a modal window other than its own (the file
// dialogs), or the dialog or sheet on top of the main window, drawn in its dimmed frame over
// everything below, when `widget` is not in it.
const QWidget* blockerOf(const QWidget* widget) {
  const QWidget* modal = QApplication::activeModalWidget();
  // isAncestorOf() is false for the widget itself, so a step aimed at the modal window needs the
  // separate comparison.
  if (modal && modal != widget && !modal->isAncestorOf(widget)) return modal;
  QMainWindow* window = mainWindow();
  // The frames looked for below live inside the main window, so they cannot cover a widget of
  // another window.
  if (!window || !window->isAncestorOf(widget)) return nullptr;
  // The frames are siblings, in the order they are stacked; the last one shown is on top.
  const QWidget* top = nullptr;
  for (QWidget* frame : window->findChildren<QWidget*>()) {
    const QString name = frame->objectName();
    if (frame->isVisible() &&
        (name == QLatin1String("dialogFrame") || name == QLatin1String("sheetFrame")))
      top = frame;
  }
  if (!top || top == widget || top->isAncestorOf(widget)) return nullptr;
  // The result is used for its object name in the failure message. A named card inside the frame
  // says which dialog is in the way, while the frame's name is the same for all dialogs.
  for (QWidget* card : top->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (!card->objectName().isEmpty()) return card;
  }
  return top;
}

// The visible object names, so that a failed step says what the screen did show.
QString visibleNames() {
  // Several widgets may share a name, and the set lists it once. Names that begin with qt_ belong
  // to Qt's own inner widgets and would only add noise.
  QSet<QString> names;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (widget->isVisible() && !widget->objectName().isEmpty() &&
        !widget->objectName().startsWith(QLatin1String("qt_"))) {
      names.insert(widget->objectName());
    }
  }
  QStringList sorted(names.begin(), names.end());
  sorted.sort();
  // Caps the message at 80 names plus the dots.
  if (sorted.size() > 80) sorted = sorted.mid(0, 80) << QStringLiteral("...");
  return sorted.join(QStringLiteral(", "));
}

}  // namespace

void typeText(QWidget* widget, const QString& text) {
  // QTest types one Latin-1 character per key and aborts on anything else; letters beyond
  // ASCII come as a user's input method sends them, committed text.
  qsizetype at = 0;
  while (at < text.size()) {
    qsizetype end = at;
    // The kind of the first character decides the run, so the inner loop moves on by at least one
    // and the outer loop ends. "cafés" becomes the keys "caf", the committed text "é" and the key
    // "s". Both halves of a surrogate pair are above 0x80, so a pair is not split.
    const bool ascii = text.at(at).unicode() < 0x80;
    while (end < text.size() && (text.at(end).unicode() < 0x80) == ascii) ++end;
    const QString run = text.mid(at, end - at);
    if (ascii) {
      QTest::keyClicks(widget, run);
    } else {
      QInputMethodEvent commit;
      commit.setCommitString(run);
      QApplication::sendEvent(widget, &commit);
    }
    at = end;
  }
}

namespace {
// What a person reads: the isolates around a peer's text have no look of their own.
QString withoutIsolates(QString text) {
  // U+2068 opens a first-strong isolate and U+2069 closes it. Both are invisible, so a scenario
  // could not match the text by what is seen if they stayed.
  text.remove(QChar(0x2068)).remove(QChar(0x2069));
  return text;
}
}  // namespace

// No value means a kind of widget that has no text here, which is different from an empty text: it
// matches no selector text. Button texts keep the & of their mnemonic, so a scenario has to write
// it too.
std::optional<QString> shownText(const QWidget* widget) {
  if (const auto* label = qobject_cast<const QLabel*>(widget))
    return withoutIsolates(label->text());
  if (const auto* button = qobject_cast<const QAbstractButton*>(widget)) return button->text();
  if (const auto* line = qobject_cast<const QLineEdit*>(widget)) return line->text();
  if (const auto* plain = qobject_cast<const QPlainTextEdit*>(widget)) return plain->toPlainText();
  if (const auto* rich = qobject_cast<const QTextEdit*>(widget)) return rich->toPlainText();
  if (const auto* group = qobject_cast<const QGroupBox*>(widget)) return group->title();
  return std::nullopt;
}

std::vector<QWidget*> visibleMatches(const QString& name, const std::optional<QString>& shows) {
  std::vector<QWidget*> matches;
  for (QWidget* widget : QApplication::allWidgets()) {
    if (!widget->isVisible()) continue;
    if (!name.isEmpty() && widget->objectName() != name) continue;
    // Without a name, only the widget's own text counts. Looking inside, as the named case does,
    // would also match the containers around the text, and a click would then find several
    // widgets.
    if (name.isEmpty() && shows && shownText(widget) != *shows) continue;
    if (!name.isEmpty() && shows && !showsWithin(widget, *shows)) continue;
    matches.push_back(widget);
  }
  // allWidgets() has no order of its own.
  std::sort(matches.begin(), matches.end(), [](QWidget* a, QWidget* b) {
    // Sorts by the top left corner on the screen, top to bottom and then left to right, so that
    // failure messages list the texts in reading order.
    const QPoint pa = a->mapToGlobal(QPoint());
    const QPoint pb = b->mapToGlobal(QPoint());
    return pa.y() != pb.y() ? pa.y() < pb.y() : pa.x() < pb.x();
  });
  return matches;
}

std::optional<std::vector<ScenarioStep>> parseScenario(const QString& text,
                                                       const QMap<QString, QString>& variables,
                                                       QString* error) {
  std::vector<ScenarioStep> steps;
  const QStringList lines = text.split(QLatin1Char('\n'));
  // Only letters, digits and underscores make a variable name; other text with a dollar sign stays
  // as it is.
  static const QRegularExpression variable(QStringLiteral("\\$\\{([A-Za-z0-9_]+)\\}"));
  for (int index = 0; index < lines.size(); ++index) {
    const int lineNumber = index + 1;
    QString line = lines[index].trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
    // Quotes the line as it stands in the scenario, because a variable without a value fails
    // before there is an expanded line.
    auto fail = [&](const QString& why) {
      *error = QStringLiteral("line %1: %2: %3").arg(lineNumber).arg(why, lines[index].trimmed());
      return std::nullopt;
    };
    QString expanded;
    qsizetype last = 0;
    for (auto it = variable.globalMatch(line); it.hasNext();) {
      const QRegularExpressionMatch match = it.next();
      if (!variables.contains(match.captured(1)))
        return fail(QStringLiteral("no value for ${%1}").arg(match.captured(1)));
      // Values go in before the line is split, so blanks and brackets in a value count as syntax.
      // An inserted value is not searched for further variables.
      expanded += line.mid(last, match.capturedStart() - last) + variables.value(match.captured(1));
      last = match.capturedEnd();
    }
    line = expanded + line.mid(last);

    ScenarioStep step;
    step.line = lineNumber;
    step.source = line;
    const qsizetype verbEnd = line.indexOf(QLatin1Char(' '));
    step.verb = verbEnd < 0 ? line : line.left(verbEnd);
    QString rest = verbEnd < 0 ? QString() : line.mid(verbEnd + 1).trimmed();
    const VerbRule* rule = ruleOf(step.verb);
    if (!rule) return fail(QStringLiteral("unknown step \"%1\"").arg(step.verb));
    if (rule->needsSelector) {
      const qsizetype blank = rest.indexOf(QLatin1Char(' '));
      const qsizetype open = rest.indexOf(QLatin1Char('['));
      qsizetype selectorEnd = blank < 0 ? rest.size() : blank;
      // A bracket opens a text only if it comes before the first blank. "card[Save as] x" gives
      // the name card, the text "Save as" and the argument x, while in "title a[b]" the bracket
      // belongs to the argument. The text ends at the first closing bracket, so it cannot contain
      // one.
      if (open >= 0 && open < selectorEnd) {
        const qsizetype close = rest.indexOf(QLatin1Char(']'), open);
        if (close < 0) return fail(QStringLiteral("a selector's [ has no ]"));
        step.name = rest.left(open);
        step.shows = rest.mid(open + 1, close - open - 1);
        selectorEnd = close + 1;
      } else {
        step.name = rest.left(selectorEnd);
      }
      if (step.name.isEmpty() && !step.shows)
        return fail(QStringLiteral("the step needs a widget"));
      rest = rest.mid(selectorEnd).trimmed();
    }
    step.argument = rest;
    if (rule->needsArgument && step.argument.isEmpty())
      return fail(QStringLiteral("the step needs a value"));
    if (!rule->needsArgument && !step.argument.isEmpty())
      return fail(QStringLiteral("unexpected text after the widget"));
    if (step.verb == QLatin1String("key") && QKeySequence::fromString(step.argument).isEmpty()) {
      return fail(QStringLiteral("unknown key"));
    }
    // These verbs look up a row by its text inside a named view, so both parts of the selector are
    // required. A cell also needs its column as a number, counted from 0 as the model does.
    if (step.verb == QLatin1String("row") || step.verb == QLatin1String("cell")) {
      bool number = true;
      if (step.verb == QLatin1String("cell")) step.argument.toInt(&number);
      if (step.name.isEmpty() || !step.shows || !number) {
        return fail(
            QStringLiteral("the step needs VIEW[row text]%1")
                .arg(step.verb == QLatin1String("cell") ? QStringLiteral(" COLUMN") : QString()));
      }
    }
    steps.push_back(step);
  }
  return steps;
}

ScenarioRun::ScenarioRun(std::vector<ScenarioStep> steps, Options options, Done done)
    : steps_(std::move(steps)), options_(std::move(options)), done_(std::move(done)) {
  // The timer is a member, so its connection ends with the run. The handler keeps the address of
  // this object, which therefore must not move.
  timer_.setInterval(50);
  QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
}

void ScenarioRun::start() {
  sinceStart_.start();
  sinceStep_.start();
  timer_.start();
}

// Plays at most one step per tick, which gives the event loop a chance to handle the effects of
// one step before the next one looks at the screen.
void ScenarioRun::poll() {
  if (finished_) return;
  // The end is noticed one tick after the last step. A scenario without steps passes, with 0
  // steps.
  if (index_ >= steps_.size()) {
    finish(true, QStringLiteral("scenario: ok (%1 steps)").arg(steps_.size()));
    return;
  }
  const ScenarioStep& step = steps_[index_];
  QString why;
  const Outcome outcome = attempt(step, &why);
  if (outcome == Outcome::done) {
    std::fprintf(stderr, "[%7.1f s] ok    %s\n", sinceStart_.elapsed() / 1000.0,
                 qPrintable(step.source));
    ++index_;
    // The time limit applies to one step, not to the whole scenario.
    sinceStep_.restart();
    return;
  }
  // Only notYet is worth waiting for; failed skips the rest of the time limit. With a limit of
  // 10000 ms and a tick of 50 ms, a step gets about 200 tries.
  if (outcome == Outcome::notYet && sinceStep_.elapsed() < options_.stepTimeoutMs) return;
  if (outcome == Outcome::notYet)
    why += QStringLiteral(" after %1 s").arg(options_.stepTimeoutMs / 1000);
  // The picture has to be taken before finish(), whose callback may end the program. Both it and
  // the message count steps from 1.
  saveShot(QStringLiteral("failed-step-%1").arg(index_ + 1));
  finish(false, QStringLiteral("scenario: step %1 (line %2: %3) failed: %4\n  visible: %5")
                    .arg(index_ + 1)
                    .arg(step.line)
                    .arg(step.source, why, visibleNames()));
}

// Makes one try at a step. The checks come before any input is sent, so a try that returns notYet
// has not clicked or typed anything and can be repeated. Unless the result is done, `why` says
// what was in the way.
ScenarioRun::Outcome ScenarioRun::attempt(const ScenarioStep& step, QString* why) {
  const QString& verb = step.verb;
  if (verb == QLatin1String("resize")) {
    const QStringList size = step.argument.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    bool wideOk = false;
    bool highOk = false;
    // value() gives an empty string past the end of the list, so both numbers can be read before
    // the count is checked; the empty string then fails to convert.
    const int width = size.value(0).toInt(&wideOk);
    const int height = size.value(1).toInt(&highOk);
    QMainWindow* window = mainWindow();
    if (size.size() != 2 || !wideOk || !highOk || !window) {
      *why = QStringLiteral("needs WIDTH HEIGHT and the main window");
      return Outcome::failed;
    }
    window->resize(width, height);
    return Outcome::done;
  }
  if (verb == QLatin1String("shot")) {
    saveShot(step.argument);
    return Outcome::done;
  }
  if (verb == QLatin1String("until-file")) {
    if (QFileInfo::exists(step.argument)) return Outcome::done;
    *why = QStringLiteral("%1 does not exist").arg(step.argument);
    return Outcome::notYet;
  }
  if (verb == QLatin1String("choose-files")) {
    QFileDialog* dialog = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
      // If several file dialogs are visible, the last one in the list is used.
      if (auto* candidate = qobject_cast<QFileDialog*>(widget); candidate && candidate->isVisible())
        dialog = candidate;
    }
    if (!dialog) {
      *why = QStringLiteral("no file dialog is open");
      return Outcome::notYet;
    }
    // Splits like a command line, so a path with blanks can be put in quotes: "/tmp/a b.txt"
    // /tmp/c.txt gives two paths.
    const QStringList paths = QProcess::splitCommand(step.argument);
    QStringList names;
    QString folder;
    for (const QString& path : paths) {
      const QFileInfo info(path);
      // The dialog is sent to one folder and given bare file names, so all files must share that
      // folder. Waiting would not help, hence failed.
      if (!info.exists() || (!folder.isEmpty() && info.absolutePath() != folder)) {
        *why =
            QStringLiteral("%1 does not exist or is not in the folder of the first file").arg(path);
        return Outcome::failed;
      }
      folder = info.absolutePath();
      // The quotes keep names with blanks apart in a field that holds several names.
      names << QLatin1Char('"') + info.fileName() + QLatin1Char('"');
    }
    // This is the object name in Qt's own file dialog; a native dialog of the platform has no such
    // child.
    auto* nameEdit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!nameEdit) {
      *why = QStringLiteral("the file dialog has no name field");
      return Outcome::failed;
    }
    // What a user does: go to the folder, type the names, press Enter.
    dialog->setDirectory(folder);
    nameEdit->setFocus();
    nameEdit->setText(names.join(QLatin1Char(' ')));
    QTest::keyClick(nameEdit, Qt::Key_Return);
    return Outcome::done;
  }

  // Must come before the widget search below, because the text in the selector of a row belongs to
  // the model and not to a widget.
  if (verb == QLatin1String("row") || verb == QLatin1String("cell")) return attemptOnRow(step, why);

  const std::vector<QWidget*> matches = visibleMatches(step.name, step.shows);
  const QString wanted = describe(step.name, step.shows);
  if (verb == QLatin1String("gone")) {
    // Also passes at once for a widget that has not appeared so far, so a scenario that expects it
    // to come and go has to wait for it first.
    if (matches.empty()) return Outcome::done;
    *why = QStringLiteral("a %1 is still visible").arg(wanted);
    return Outcome::notYet;
  }
  if (matches.empty()) {
    *why = QStringLiteral("no visible %1").arg(wanted);
    return Outcome::notYet;
  }
  if (verb == QLatin1String("wait")) return Outcome::done;
  if (verb == QLatin1String("text") || verb == QLatin1String("contains")) {
    QStringList seen;
    for (QWidget* widget : matches) {
      const QString shown = shownText(widget).value_or(QString());
      // One matching widget is enough. Its own text is compared, even where the selector found it
      // by the text of a child.
      if (verb == QLatin1String("text") ? shown == step.argument : shown.contains(step.argument))
        return Outcome::done;
      seen << QLatin1Char('"') + shown + QLatin1Char('"');
    }
    *why = QStringLiteral("the %1 shows %2, not \"%3\"")
               .arg(wanted, seen.join(QStringLiteral(", ")), step.argument);
    return Outcome::notYet;
  }
  if (verb == QLatin1String("fits")) {
    for (QWidget* widget : matches) {
      auto* area = qobject_cast<QAbstractScrollArea*>(widget);
      if (!area) {
        *why = QStringLiteral("the %1 does not scroll").arg(wanted);
        return Outcome::failed;
      }
      // A maximum above 0 means that the content is wider than the viewport. This may pass once
      // the layout settles, so it is tried again, whereas a widget that is no scroll area fails at
      // once.
      if (area->horizontalScrollBar()->maximum() > 0) {
        *why = QStringLiteral("the %1 scrolls sideways by %2 pixels")
                   .arg(wanted)
                   .arg(area->horizontalScrollBar()->maximum());
        return Outcome::notYet;
      }
    }
    return Outcome::done;
  }
  if (verb == QLatin1String("enabled") || verb == QLatin1String("disabled")) {
    const bool enabled = verb == QLatin1String("enabled");
    // With several matches, one in the wanted state is enough.
    if (std::any_of(matches.begin(), matches.end(),
                    [&](QWidget* w) { return w->isEnabled() == enabled; })) {
      return Outcome::done;
    }
    *why = QStringLiteral("the %1 is not %2").arg(wanted, verb);
    return Outcome::notYet;
  }

  // The rest acts on one widget: several would make the scenario's meaning a guess.
  if (matches.size() > 1) {
    *why = QStringLiteral("%1 visible widgets match %2").arg(matches.size()).arg(wanted);
    return Outcome::notYet;
  }
  QWidget* widget = matches.front();
  // A disabled widget would ignore the input, and the step would still be reported as ok.
  if (!widget->isEnabled()) {
    *why = QStringLiteral("the %1 is disabled").arg(wanted);
    return Outcome::notYet;
  }
  // QTest hands the event straight to the given widget, whatever lies over it, so the cover has to
  // be looked for here.
  if (const QWidget* blocker = blockerOf(widget)) {
    *why = QStringLiteral("the %1 is behind the dialog %2").arg(wanted, blocker->objectName());
    return Outcome::notYet;
  }
  if (verb == QLatin1String("click")) {
    QTest::mouseClick(widget, Qt::LeftButton, Qt::NoModifier, widget->rect().center());
    return Outcome::done;
  }
  widget->setFocus(Qt::OtherFocusReason);
  if (verb == QLatin1String("type")) {
    typeText(widget, step.argument);
    return Outcome::done;
  }
  if (verb == QLatin1String("key")) {
    // The parser has refused an empty sequence, so there is a first combination; it is the only
    // one pressed.
    const QKeyCombination key = QKeySequence::fromString(step.argument)[0];
    QTest::keyClick(widget, key.key(), key.keyboardModifiers());
    return Outcome::done;
  }
  *why = QStringLiteral("unknown step");
  return Outcome::failed;
}

ScenarioRun::Outcome ScenarioRun::attemptOnRow(const ScenarioStep& step, QString* why) {
  // A row of a list or table is no widget of its own: the selector names the view, and its
  // text picks the row in which some column shows exactly that text.
  std::vector<QAbstractItemView*> views;
  // Searches by name alone, since the views draw their rows themselves and have no child widget
  // that shows the text.
  for (QWidget* widget : visibleMatches(step.name, std::nullopt)) {
    if (auto* view = qobject_cast<QAbstractItemView*>(widget)) views.push_back(view);
  }
  if (views.size() != 1) {
    *why = QStringLiteral("%1 visible item views are named %2").arg(views.size()).arg(step.name);
    return Outcome::notYet;
  }
  QAbstractItemView* view = views.front();
  const QAbstractItemModel* model = view->model();
  std::optional<int> found;
  QStringList seen;
  // Takes the first row with the text, so duplicates further down are never reached. Only
  // top-level rows are searched, and a view without a model counts as having none.
  for (int row = 0; model && row < model->rowCount() && !found; ++row) {
    for (int column = 0; column < model->columnCount(); ++column) {
      const QString shown =
          withoutIsolates(model->index(row, column).data(Qt::DisplayRole).toString());
      if (shown == *step.shows) found = row;
      // Only the first 20 rows are collected for the message, though the search goes on beyond
      // them.
      if (row < 20 && !shown.isEmpty()) seen << QLatin1Char('"') + shown + QLatin1Char('"');
    }
  }
  if (!found) {
    *why = QStringLiteral("no row of %1 shows \"%2\"; it shows %3")
               .arg(step.name, *step.shows, seen.join(QStringLiteral(", ")));
    return Outcome::notYet;
  }
  if (step.verb == QLatin1String("row")) return Outcome::done;

  const QModelIndex index = model->index(*found, step.argument.toInt());
  // A column out of range gives an invalid index. The step waits, because the model may still gain
  // the column or enable the cell.
  if (!index.isValid() || !(model->flags(index) & Qt::ItemIsEnabled)) {
    *why = QStringLiteral("column %1 of that row is disabled or missing").arg(step.argument);
    return Outcome::notYet;
  }
  if (const QWidget* blocker = blockerOf(view)) {
    *why = QStringLiteral("%1 is behind the dialog %2").arg(step.name, blocker->objectName());
    return Outcome::notYet;
  }
  // Scrolling comes first: visualRect() depends on the scroll position, and a cell out of view
  // could not be hit.
  view->scrollTo(index);
  const QRect cell = view->visualRect(index);
  QPoint at = cell.center();
  // The usual item delegate toggles a check box only when the press lands on its indicator, so the
  // middle of a wide cell would merely select it.
  if (model->flags(index) & Qt::ItemIsUserCheckable) {
    // Where the style draws the cell's check box, which is what a user presses to tick it.
    QStyleOptionViewItem option;
    option.initFrom(view);
    option.rect = cell;
    // The style places the indicator according to these features and the icon size. If it reports
    // no valid place, the click stays at the centre of the cell.
    option.features = QStyleOptionViewItem::HasCheckIndicator | QStyleOptionViewItem::HasDisplay;
    option.decorationSize = view->iconSize();
    const QRect check =
        view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
    if (check.isValid()) at = check.center();
  }
  // Item views take their mouse input on the viewport, and visualRect() is in its coordinates.
  QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
  return Outcome::done;
}

// Marks the run as ended before calling back, so that a poll() which still arrives does nothing.
void ScenarioRun::finish(bool ok, const QString& message) {
  finished_ = true;
  timer_.stop();
  // The callback may end the program; the run object must not be touched after it.
  Done done = std::move(done_);
  if (done) done(ok, message);
}

// Pictures are optional: without a folder or a main window nothing is saved, and a failed save
// does not fail the step.
void ScenarioRun::saveShot(const QString& name) {
  if (options_.screenshotDir.isEmpty()) return;
  QMainWindow* window = mainWindow();
  if (!window) return;
  QDir().mkpath(options_.screenshotDir);
  const QString path = QDir(options_.screenshotDir).filePath(name + QStringLiteral(".png"));
  // Dialogs and sheets are drawn inside the main window; only the file dialogs are windows of
  // their own, and get a picture of their own.
  if (!window->grab().save(path)) std::fprintf(stderr, "could not save %s\n", qPrintable(path));
  // While a separate modal window is open it gets a second file: "shot end" writes end.png and
  // end-dialog.png.
  if (QWidget* modal = QApplication::activeModalWidget(); modal && modal != window) {
    modal->grab().save(QDir(options_.screenshotDir).filePath(name + QStringLiteral("-dialog.png")));
  }
}

}  // namespace bryndle::e2e
