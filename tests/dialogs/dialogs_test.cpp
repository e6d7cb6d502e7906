/*
 * Works the app's notice and input dialogs through a real navigator and checks their texts, their
 * answers and which routes remain afterwards. A dialog is started as a task that runs on its own
 * while the test finds widgets by object name on the top route and clicks or types. Its result is
 * then read from storage shared with the task. The cases run in tables over one window, so a pass
 * has to restore the routes that the next one expects. The file-opening dialog gets a recording
 * launcher in place of the desktop.
 */
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "config/foundation/navigator.h"
#include "config/screen_dependencies.h"
#include "dialogs/input_dialogs.h"
#include "dialogs/notice_dialogs.h"
#include "dialogs/open_file_dialog.h"
#include "support/event_loop.h"
#include "support/screen_fixture.h"
#include "util/platform.h"

namespace bryndle {
namespace {

// A task started from a test and left running while the test works the screen.
template <class T>
struct Started {
  // Shared with the runner's coroutine, which sets the flag after start() has returned this struct
  // by value.
  std::shared_ptr<bool> done = std::make_shared<bool>(false);
  // Empty until the task has finished. Where T is an optional too, a dismissed dialog shows as a
  // filled outer optional holding an empty inner one.
  std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
  QCoro::Task<> runner;
};

// Runs the task in a helper coroutine whose state is passed as parameters, because captures would
// die with the temporary lambda. The value is stored before done is set, so a test that has waited
// for done can unwrap it.
template <class T>
Started<T> start(QCoro::Task<T> task) {
  Started<T> started;
  started.runner = [](QCoro::Task<T> task, std::shared_ptr<bool> done,
                      std::shared_ptr<std::optional<T>> value) -> QCoro::Task<> {
    *value = co_await std::move(task);
    *done = true;
  }(std::move(task), started.done, started.value);
  return started;
}

// The same for a task without a result: a stored true takes the place of the value, so finish()
// can wait for it like for the others.
Started<bool> startVoid(QCoro::Task<> task) {
  Started<bool> started;
  started.runner = [](QCoro::Task<> task, std::shared_ptr<bool> done,
                      std::shared_ptr<std::optional<bool>> value) -> QCoro::Task<> {
    co_await std::move(task);
    *value = true;
    *done = true;
  }(std::move(task), started.done, started.value);
  return started;
}

class DialogsTest : public ::testing::Test {
 protected:
  // At 500 wide the window is narrower than the widest sheet, so a sheet fills it from side to
  // side and a press beside it has to land above.
  void SetUp() override { fixture.showRoot(QSize(500, 600)); }

  QWidget* topWidget() const {
    ScreenRoute* top = fixture.context->navigator->top();
    return top ? top->widget() : nullptr;
  }
  // Looks below the top route's widget alone, so a closeButton on a route further down is not
  // found by mistake. Buttons are the default type. The result is null if there is no top route or
  // no child of that name and type.
  template <class W = QPushButton>
  W* onTop(const char* name) const {
    QWidget* widget = topWidget();
    return widget ? widget->findChild<W*>(QString::fromLatin1(name)) : nullptr;
  }
  // Without a label this gives an empty string, so a comparison with the expected text fails
  // instead of crashing.
  QString contentText() const {
    auto* label = onTop<QLabel>("dialogContent");
    return label ? label->text() : QString();
  }
  // Pumps events until the task is done and gives false if it has not finished in time, so callers
  // assert on it before they unwrap the value.
  template <class T>
  bool finish(const Started<T>& started) {
    return test::processEventsUntil([&] { return *started.done; }, 5000);
  }

  test::ScreenFixture fixture;
};

// The first two are decisions made on the sheet; the last two close it without one.
enum class SheetAnswer { continueButton, cancelButton, pressBeside, removedByApp };

TEST_F(DialogsTest, TheCancelSheetAnswersByItsButtonAndNothingWhenClosedOtherwise) {
  struct Case {
    SheetAnswer how;
    std::optional<bool> expected;
  };
  // The sheet asks whether to cancel, so Continue answers false and Cancel answers true. Closing
  // it in another way must not pass for either, hence the empty optional.
  const Case cases[] = {
      {SheetAnswer::continueButton, false},
      {SheetAnswer::cancelButton, true},
      {SheetAnswer::pressBeside, std::nullopt},
      {SheetAnswer::removedByApp, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.how));
    auto answer = start(showCancelSessionDialog(dialogDependencies(*fixture.context)));
    // No events are pumped in between: starting the task is enough to put the sheet on the
    // navigator.
    ASSERT_EQ(fixture.routeNames(), (QStringList{"home", "cancelSessionDialog"}));
    EXPECT_EQ(onTop<QLabel>("dialogTitle")->text(), QStringLiteral("Cancel files transfer"));
    EXPECT_EQ(contentText(), QStringLiteral("Do you really want to cancel the files transfer?"));
    EXPECT_EQ(onTop("continueButton")->text(), QStringLiteral("Continue"));
    EXPECT_EQ(onTop("cancelButton")->text(), QStringLiteral("Cancel"));
    switch (c.how) {
      case SheetAnswer::continueButton:
        QTest::mouseClick(onTop("continueButton"), Qt::LeftButton);
        break;
      case SheetAnswer::cancelButton:
        QTest::mouseClick(onTop("cancelButton"), Qt::LeftButton);
        break;
      case SheetAnswer::pressBeside: {
        // Frames are searched by name in the whole window, and the visible one is taken because
        // the press must reach the sheet that is open now.
        QWidget* frame = nullptr;
        for (QWidget* shown :
             fixture.window->findChildren<QWidget*>(QStringLiteral("sheetFrame"))) {
          if (shown->isVisible()) frame = shown;
        }
        ASSERT_NE(frame, nullptr);
        QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(5, 5));
        break;
      }
      case SheetAnswer::removedByApp:
        // Stands for the app clearing its pages while the sheet waits; the waiting task must still
        // end.
        fixture.navigator().popUntil(fixture.navigator().first());
        break;
    }
    ASSERT_TRUE(finish(answer));
    EXPECT_EQ(answer.value->value(), c.expected);
    EXPECT_EQ(fixture.routeNames(), QStringList{"home"});
  }
}

TEST_F(DialogsTest, TheLoadingOverlayStaysUntilItsOpenerRemovesIt) {
  // A QPointer turns null when its route is deleted, so the later asserts notice a removal instead
  // of reading a dangling pointer.
  QPointer<ScreenRoute> loading = showLoadingDialog(dialogDependencies(*fixture.context));
  ASSERT_TRUE(loading);
  // The first of three attempts that must not close the overlay; a press on the frame and Esc
  // follow.
  fixture.navigator().maybePop();
  ASSERT_NE(loading->widget(), nullptr);
  QWidget* frame = loading->widget()->parentWidget();
  ASSERT_NE(frame, nullptr);
  // The ring stands in the middle of the dimmed window.
  EXPECT_LE((loading->widget()->geometry().center() - frame->rect().center()).manhattanLength(), 2);
  QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(2, 2));
  QTest::keyClick(fixture.window.get(), Qt::Key_Escape);
  test::drainEvents();
  ASSERT_TRUE(loading);
  EXPECT_TRUE(loading->isActive());
  EXPECT_EQ(fixture.routeNames(), (QStringList{"home", "loadingDialog"}));
  // Popping the route that the opener was given is what takes the overlay down.
  EXPECT_TRUE(fixture.navigator().pop(loading));
  EXPECT_EQ(fixture.routeNames(), QStringList{"home"});
}

TEST_F(DialogsTest, CloseOnTheNoFilesSheetClosesEveryPageAboveHome) {
  // A page between home and the sheet, so that the test can see it go together with the sheet.
  fixture.navigator().push(
      std::make_unique<ScreenRoute>(QStringLiteral("selectedFiles"), RouteKind::page, new QWidget));
  auto closed = startVoid(showNoFilesDialog(dialogDependencies(*fixture.context)));
  EXPECT_EQ(fixture.routeNames(), (QStringList{"home", "selectedFiles", "noFilesDialog"}));
  EXPECT_EQ(onTop<QLabel>("dialogTitle")->text(), QStringLiteral("No files selected"));
  EXPECT_EQ(contentText(), QStringLiteral("Please select at least one file."));
  EXPECT_FALSE(*closed.done);
  QTest::mouseClick(onTop("closeButton"), Qt::LeftButton);
  // The routes are gone as soon as the click returns, while the waiting task may need the event
  // loop to finish.
  EXPECT_EQ(fixture.routeNames(), QStringList{"home"});
  EXPECT_TRUE(finish(closed));
}

TEST_F(DialogsTest, AlertsShowTheirTextLiterallyAndCloseOnlyThemselves) {
  // The page that must still be there after each alert is closed.
  fixture.navigator().push(
      std::make_unique<ScreenRoute>(QStringLiteral("sendStatus"), RouteKind::page, new QWidget));
  struct Case {
    const char* name;
    std::function<void()> open;
    QString title;
    QString content;
    bool selectable;
  };
  // Tags and an entity, which a label reading rich text would show as bold text and a plain
  // ampersand.
  const QString markup = QStringLiteral("<b>refused</b> by peer &amp; more");
  const Case cases[] = {
      {"errorDialog", [&] { showErrorDialog(dialogDependencies(*fixture.context), markup); },
       QStringLiteral("Error"), markup, true},
      {"noPermissionDialog", [&] { showNoPermissionDialog(dialogDependencies(*fixture.context)); },
       QStringLiteral("No permission"),
       QStringLiteral(
           "You have not granted the necessary permissions. Please grant them in the settings."),
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.open();
    ASSERT_EQ(fixture.navigator().top()->name(), QString::fromLatin1(c.name));
    auto* dialog = qobject_cast<QDialog*>(topWidget());
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isModal());
    EXPECT_EQ(onTop<QLabel>("dialogTitle")->text(), c.title);
    auto* content = onTop<QLabel>("dialogContent");
    EXPECT_EQ(content->text(), c.content);
    // text() returns the source string whatever the format, so the comparison above cannot show
    // whether markup is interpreted; the format has to be checked as well.
    EXPECT_EQ(content->textFormat(), Qt::PlainText);
    // The error's text can be selected with the mouse, the fixed permission notice cannot.
    EXPECT_EQ(content->textInteractionFlags().testFlag(Qt::TextSelectableByMouse), c.selectable);
    QTest::mouseClick(onTop("closeButton"), Qt::LeftButton);
    EXPECT_EQ(fixture.routeNames(), (QStringList{"home", "sendStatus"}));
  }
}

TEST_F(DialogsTest, PlatformNoticesAreDialogsOnDesktopsAndSheetsElsewhere) {
  fixture.navigator().push(
      std::make_unique<ScreenRoute>(QStringLiteral("progress"), RouteKind::page, new QWidget));
  struct Case {
    TargetPlatform platform;
    bool cannotOpen;
    RouteKind kind;
    QStringList afterClose;
  };
  // On Windows and Linux closing the notice leaves the progress page in place; on Android the
  // notice is a sheet and closing it goes back to home.
  const Case cases[] = {
      {TargetPlatform::Windows, false, RouteKind::dialog, {"home", "progress"}},
      {TargetPlatform::Linux, true, RouteKind::dialog, {"home", "progress"}},
      {TargetPlatform::Android, true, RouteKind::sheet, {"home"}},
      {TargetPlatform::Android, false, RouteKind::sheet, {"home"}},
  };
  for (const Case& c : cases) {
    // Platform number times ten plus 0 or 1 for the notice, so a failure names its case by one
    // number.
    SCOPED_TRACE(static_cast<int>(c.platform) * 10 + c.cannotOpen);
    // An Android case takes the progress page away with its sheet. The third case ends with home
    // alone, so the page is pushed again before the fourth.
    if (fixture.navigator().depth() == 1)
      fixture.navigator().push(
          std::make_unique<ScreenRoute>(QStringLiteral("progress"), RouteKind::page, new QWidget));
    // Lives to the end of the pass, so opening, clicking and closing all happen under the chosen
    // platform.
    ScopedPlatformOverride platform(PlatformEnvironment{c.platform, {}});
    auto closed =
        c.cannotOpen
            ? startVoid(openCannotOpenFileDialog(dialogDependencies(*fixture.context),
                                                 QStringLiteral("/tmp/<i>a</i>.txt")))
            : startVoid(openEncryptionDisabledNotice(dialogDependencies(*fixture.context)));
    ScreenRoute* top = fixture.navigator().top();
    EXPECT_EQ(top->kind(), c.kind);
    EXPECT_EQ(top->name(), QString::fromLatin1(c.cannotOpen ? "cannotOpenFileDialog"
                                                            : "encryptionDisabledNotice"));
    if (c.cannotOpen) {
      EXPECT_EQ(onTop<QLabel>("dialogTitle")->text(), QStringLiteral("Cannot open file"));
      // The path stands between the quotes as it was given, tags included.
      EXPECT_EQ(contentText(),
                QStringLiteral("Could not open \"/tmp/<i>a</i>.txt\". Has this file been moved, "
                               "renamed or deleted?"));
    } else {
      EXPECT_EQ(onTop<QLabel>("dialogTitle")->text(), QStringLiteral("Encryption disabled"));
    }
    // The task has to wait for the user and not finish once the notice is shown.
    EXPECT_FALSE(*closed.done);
    QTest::mouseClick(onTop("closeButton"), Qt::LeftButton);
    ASSERT_TRUE(finish(closed));
    EXPECT_EQ(fixture.routeNames(), c.afterClose);
  }
}

// The first two submit the text, the other three give it up.
enum class PinAnswer { enter, confirm, cancel, escape, removed };

TEST_F(DialogsTest, ThePinDialogAnswersTheTextAsTypedOrNothing) {
  struct Case {
    const char* typed;
    PinAnswer how;
    std::optional<QString> expected;
  };
  // Submitting an empty field is an answer, an empty string, and differs from the empty optional
  // of a cancelled dialog. Spaces around the text are kept: " ab c " comes back with both.
  const Case cases[] = {
      {"1234", PinAnswer::enter, QStringLiteral("1234")},
      {"", PinAnswer::enter, QString()},
      {" ab c ", PinAnswer::confirm, QStringLiteral(" ab c ")},
      {"1234", PinAnswer::cancel, std::nullopt},
      {"1234", PinAnswer::escape, std::nullopt},
      {"1234", PinAnswer::removed, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.how));
    auto answer = start(askPin(dialogDependencies(*fixture.context), false));
    ASSERT_EQ(fixture.navigator().top()->name(), QStringLiteral("pinDialog"));
    auto* input = onTop<QLineEdit>("pinInput");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->echoMode(), QLineEdit::Password);
    // Text typed in an earlier pass must not turn up in a new dialog.
    EXPECT_TRUE(input->text().isEmpty());
    // The label is absent on a first request, not merely hidden or empty.
    EXPECT_EQ(onTop<QLabel>("invalidPinText"), nullptr);
    QTest::keyClicks(input, QString::fromLatin1(c.typed));
    switch (c.how) {
      case PinAnswer::enter:
        QTest::keyClick(input, Qt::Key_Return);
        break;
      case PinAnswer::confirm:
        QTest::mouseClick(onTop("confirmButton"), Qt::LeftButton);
        break;
      case PinAnswer::cancel:
        QTest::mouseClick(onTop("cancelButton"), Qt::LeftButton);
        break;
      case PinAnswer::escape:
        // Sent to the field that has just been typed in, so Esc has to work from there and still
        // discard the 1234.
        QTest::keyClick(input, Qt::Key_Escape);
        break;
      case PinAnswer::removed:
        fixture.navigator().popUntil(fixture.navigator().first());
        break;
    }
    ASSERT_TRUE(finish(answer));
    EXPECT_EQ(answer.value->value(), c.expected);
    // Pending events run first, so that the routes are read, and the next pass begins, on a
    // settled screen.
    test::drainEvents();
    EXPECT_EQ(fixture.routeNames(), QStringList{"home"});
  }
}

TEST_F(DialogsTest, TheSendServiceAsksForThePinAgainWithTheRetryText) {
  // The send service's presenter asks through the page table, as the real program does.
  for (const bool again : {false, true}) {
    SCOPED_TRACE(again);
    auto answer = start(fixture.context->sendPresenter->askPin(again));
    ASSERT_EQ(fixture.navigator().top()->name(), QStringLiteral("pinDialog"));
    auto* invalid = onTop<QLabel>("invalidPinText");
    // Checked in both directions: the retry label exists when again is true and is missing when it
    // is false.
    EXPECT_EQ(invalid != nullptr, again);
    if (invalid) {
      EXPECT_EQ(invalid->text(), QStringLiteral("Invalid PIN"));
    }
    QTest::keyClicks(onTop<QLineEdit>("pinInput"), QStringLiteral("9876"));
    QTest::mouseClick(onTop("confirmButton"), Qt::LeftButton);
    ASSERT_TRUE(finish(answer));
    EXPECT_EQ(answer.value->value(), std::optional<QString>(QStringLiteral("9876")));
  }
}

TEST(PinGeneration, SixCharactersFromTheUnambiguousAlphabet) {
  // The digits 0, 1, 2 and 5 and the letters I, O, S, Z, l, o, s, u and v are left out. That
  // leaves 6 digits, 22 capitals and 21 small letters, 49 in all.
  const QString alphabet = QStringLiteral("346789ABCDEFGHJKLMNPQRTUVWXYabcdefghijkmnpqrtwxyz");
  // Collects the distinct characters over all the PINs. With even draws a given character would be
  // missing after 1200 of them with a chance of (48/49)^1200, about 2 in 100 billion, so the limit
  // of 40 leaves ample room.
  QSet<QChar> seen;
  for (int i = 0; i < 200; ++i) {
    const QString pin = generatePin();
    ASSERT_EQ(pin.size(), 6);
    for (QChar c : pin) {
      ASSERT_TRUE(alphabet.contains(c)) << pin.toStdString();
      seen.insert(c);
    }
  }
  // 1200 draws from 49 characters reach nearly all of them.
  EXPECT_GT(seen.size(), 40);
}

TEST_F(DialogsTest, TheMessageDialogShowsTheWholeTextAndAnswersItOrNothing) {
  struct Case {
    std::optional<QString> initial;
    bool confirm;
    std::optional<QString> expected;
  };
  // Line breaks, a blank line and tags, which have to survive the way into the editor and back.
  const QString lines = QStringLiteral("first line\nsecond <b>line</b>\n\nlast");
  // In the first case the text is edited too, but cancelling gives no answer rather than the
  // initial text. Without an initial text the editor starts empty, so the answer is just the typed
  // mark.
  const Case cases[] = {
      {lines, false, std::nullopt},
      {lines, true, lines + QStringLiteral("!")},
      {std::nullopt, true, QStringLiteral("!")},
  };
  for (const Case& c : cases) {
    auto answer = start(askMessage(dialogDependencies(*fixture.context), c.initial));
    ASSERT_EQ(fixture.navigator().top()->name(), QStringLiteral("messageInputDialog"));
    EXPECT_EQ(onTop<QLabel>("dialogTitle")->text(), QStringLiteral("Type message"));
    auto* input = onTop<QPlainTextEdit>("messageInput");
    ASSERT_NE(input, nullptr);
    EXPECT_EQ(input->toPlainText(), c.initial.value_or(QString()));
    // Moved first so that the typed mark lands after the last line, wherever the dialog has left
    // the cursor.
    input->moveCursor(QTextCursor::End);
    QTest::keyClicks(input, QStringLiteral("!"));
    QTest::mouseClick(onTop(c.confirm ? "confirmButton" : "cancelButton"), Qt::LeftButton);
    ASSERT_TRUE(finish(answer));
    EXPECT_EQ(answer.value->value(), c.expected);
  }
}

// Takes the place of the desktop: it notes what would be opened or started and runs nothing, while
// the test decides what openUrl reports.
class RecordingLauncher final : public DesktopLauncher {
 public:
  bool openUrl(const QUrl& url) override {
    urls << url;
    return opens;
  }
  // Refuses each start after noting it, which pushes the dialog to its fallback of opening the
  // folder through openUrl. Program and arguments are joined by spaces into one entry.
  bool startDetached(const QString& program, const QStringList& arguments) override {
    programs << program + QLatin1Char(' ') + arguments.join(QLatin1Char(' '));
    return false;
  }
  // What openUrl reports back; set to false it plays a file that cannot be opened.
  bool opens = true;
  QList<QUrl> urls;
  QStringList programs;
};

TEST_F(DialogsTest, TheOpenFileDialogCountsDownAndClosesAfterFiveSeconds) {
  auto launcher = std::make_shared<RecordingLauncher>();
  // The space in the name shows where a path has been turned into an encoded URL.
  const QString path = QStringLiteral("/home/u/Downloads/photo 1.jpg");
  showOpenFileDialog(openFileDialogDependencies(*fixture.context), path, FileType::image, false,
                     launcher);
  auto* dialog = qobject_cast<OpenFileDialog*>(topWidget());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->counting());
  EXPECT_EQ(onTop<QLabel>("dialogContent")->text(),
            QStringLiteral("Do you want to open the received file?"));
  EXPECT_EQ(onTop("openButton")->text(), QStringLiteral("Open"));
  EXPECT_EQ(onTop("showInFolderButton")->text(), QStringLiteral("Show in folder"));
  QStringList labels;
  labels << onTop("closeButton")->text();
  // Seconds are played by calling tick() by hand, so the test needs no real waiting. Four ticks
  // take the label from 5 down to 1.
  for (int second = 1; second <= 4; ++second) {
    if (second == 2) {
      // Pressed while the label shows 4. Neither button closes the dialog or stops the count, as
      // the next labels show.
      QTest::mouseClick(onTop("openButton"), Qt::LeftButton);
      QTest::mouseClick(onTop("showInFolderButton"), Qt::LeftButton);
    }
    dialog->tick();
    labels << onTop("closeButton")->text();
  }
  EXPECT_EQ(labels, (QStringList{"Close (5)", "Close (4)", "Close (3)", "Close (2)", "Close (1)"}));
  // Just the folder button tried to start a program; the open button went through openUrl.
  ASSERT_EQ(launcher->programs.size(), 1);
  // The file manager was handed a URL, with the space as %20, and not the bare path.
  EXPECT_TRUE(launcher->programs.front().contains(QStringLiteral("photo%201.jpg")))
      << launcher->programs.front().toStdString();
  // The file itself, then its folder, plainly, as no file manager took the selection.
  EXPECT_EQ(launcher->urls,
            (QList<QUrl>{QUrl::fromLocalFile(path),
                         QUrl::fromLocalFile(QStringLiteral("/home/u/Downloads"))}));
  EXPECT_EQ(fixture.navigator().top()->name(), QStringLiteral("openFileDialog"));
  // The fifth tick, from 1, closes the dialog instead of showing a zero.
  dialog->tick();
  test::drainEvents();
  EXPECT_EQ(fixture.routeNames(), QStringList{"home"});
}

TEST_F(DialogsTest, TheOpenFileDialogOffersNoFolderForTheGalleryAndReportsAFileThatDoesNotOpen) {
  auto launcher = std::make_shared<RecordingLauncher>();
  launcher->opens = false;
  // With true here the dialog has no folder button, while false in the test before gives it one.
  showOpenFileDialog(openFileDialogDependencies(*fixture.context), QStringLiteral("/gone.png"),
                     FileType::image, true, launcher);
  auto* dialog = qobject_cast<OpenFileDialog*>(topWidget());
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(onTop("showInFolderButton"), nullptr);
  QTest::mouseClick(onTop("openButton"), Qt::LeftButton);
  // The failure is reported in a second dialog on top of the offer, which stays open below it.
  ASSERT_EQ(fixture.navigator().top()->name(), QStringLiteral("cannotOpenFileDialog"));
  EXPECT_NE(contentText().indexOf(QStringLiteral("\"/gone.png\"")), -1);
  // The notice is closed; the offer is still counting.
  QTest::mouseClick(onTop("closeButton"), Qt::LeftButton);
  EXPECT_EQ(fixture.routeNames(), (QStringList{"home", "openFileDialog"}));
  EXPECT_TRUE(dialog->counting());
  // The same name now finds the offer's own button, because the lookup follows the top route and
  // the notice is gone.
  QTest::mouseClick(onTop("closeButton"), Qt::LeftButton);
  EXPECT_EQ(fixture.routeNames(), QStringList{"home"});
}

}  // namespace
}  // namespace bryndle
