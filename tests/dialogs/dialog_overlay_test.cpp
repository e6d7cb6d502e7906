/*
 * Opens real dialogs in a test window and checks that they live in an overlay of that window, not
 * in windows of their own. A frame over the navigator's view holds the card or sheet, and Esc or a
 * press on the frame dismisses it. A test starts the dialog as a running task, drains events so
 * that layout and focus settle, works the widgets, and then reads the answer the task has stored.
 */
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "config/foundation/navigator.h"
#include "config/screen_dependencies.h"
#include "dialogs/input_dialogs.h"
#include "dialogs/notice_dialogs.h"
#include "support/event_loop.h"
#include "support/screen_fixture.h"

namespace bryndle {
namespace {

// The answer of a dialog task that a test leaves running while it works the screen.
template <class T>
struct OverlayAnswer {
  // Shared with the runner's coroutine, which writes the flag later, when this struct may already
  // have been moved elsewhere.
  std::shared_ptr<bool> done = std::make_shared<bool>(false);
  // T can itself be optional. The outer level then says whether the task has finished, the inner
  // one whether the user gave an answer.
  std::shared_ptr<std::optional<T>> value = std::make_shared<std::optional<T>>();
  QCoro::Task<> runner;
};

// Starts a coroutine that stores the task's result. The lambda captures nothing and takes
// everything as parameters, since those are kept in the coroutine's frame while captures would
// vanish with the temporary lambda. The value is written before the flag, so whoever sees done may
// read value.
template <class T>
OverlayAnswer<T> awaitAnswer(QCoro::Task<T> task) {
  OverlayAnswer<T> answer;
  answer.runner = [](QCoro::Task<T> task, std::shared_ptr<bool> done,
                     std::shared_ptr<std::optional<T>> value) -> QCoro::Task<> {
    *value = co_await std::move(task);
    *done = true;
  }(std::move(task), answer.done, answer.value);
  return answer;
}

// A page with a text field that has the focus, as a page has before it opens a dialog.
QLineEdit* pushPageWithField(Navigator& navigator) {
  auto* page = new QWidget;
  auto* layout = new QVBoxLayout(page);
  auto* field = new QLineEdit;
  field->setObjectName(QStringLiteral("pageField"));
  layout->addWidget(field);
  layout->addStretch(1);
  navigator.push(std::make_unique<ScreenRoute>(QStringLiteral("send"), RouteKind::page, page),
                 PageTransition::none);
  // The focus is set after the push, when the page is part of the window, so that the window's
  // focusWidget() reports the field.
  field->setFocus();
  return field;
}

class DialogOverlayTest : public ::testing::Test {
 protected:
  QWidget* topWidget() {
    ScreenRoute* top = fixture.navigator().top();
    return top ? top->widget() : nullptr;
  }
  // Asks the window and not the application, so the result does not depend on the window being
  // active on the desktop.
  QWidget* focused() const { return fixture.window->focusWidget(); }
  QWidget* view() { return fixture.navigator().view(); }
  // Whether `inner` sits centred in `outer`, to a pixel.
  static bool centredIn(const QRect& inner, const QRect& outer) {
    // QRect::center() works in whole pixels, hence the tolerance: a frame 1000 wide has its centre
    // at 499, a card 301 wide placed at x = 350 has it at 500.
    return std::abs(inner.center().x() - outer.center().x()) <= 1 &&
           std::abs(inner.center().y() - outer.center().y()) <= 1;
  }

  test::ScreenFixture fixture;
};

TEST_F(DialogOverlayTest, ADialogIsACardInsideTheWindowThatTakesTheFocusAndGivesItBack) {
  fixture.showRoot(QSize(1000, 700));
  QLineEdit* field = pushPageWithField(fixture.navigator());
  // Without this the last check, that the focus returns to the field, would prove nothing.
  ASSERT_EQ(focused(), field);

  auto answer = awaitAnswer(askPin(dialogDependencies(*fixture.context), false));
  test::drainEvents();
  QWidget* dialog = topWidget();
  ASSERT_NE(dialog, nullptr);
  EXPECT_FALSE(dialog->isWindow());
  EXPECT_EQ(dialog->window(), fixture.window.get());
  EXPECT_TRUE(dialog->isVisible());
  // No window of its own appears: the main window is the only one shown.
  for (QWidget* window : QApplication::topLevelWidgets()) {
    if (window->isVisible()) {
      EXPECT_EQ(window, fixture.window.get()) << window->metaObject()->className();
    }
  }
  QWidget* frame = dialog->parentWidget();
  ASSERT_NE(frame, nullptr);
  EXPECT_EQ(frame->objectName(), QStringLiteral("dialogFrame"));
  EXPECT_TRUE(frame->isVisible());
  // geometry() is relative to the parent, so the frame has to start at 0,0 and be as large as the
  // view.
  EXPECT_EQ(frame->geometry(), view()->rect());
  EXPECT_TRUE(centredIn(dialog->geometry(), frame->rect()));

  // The focus is in the dialog, and Tab and Backtab keep it there.
  ASSERT_NE(focused(), nullptr);
  EXPECT_TRUE(dialog->isAncestorOf(focused()));
  for (const Qt::Key key : {Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Backtab, Qt::Key_Backtab,
                            Qt::Key_Backtab, Qt::Key_Backtab}) {
    // The key goes to whatever has the focus at this moment. Three steps forward and four back end
    // one stop before the start, so a dialog that began on its first field also has to wrap round.
    QTest::keyClick(focused(), key);
    ASSERT_NE(focused(), nullptr);
    EXPECT_TRUE(dialog->isAncestorOf(focused())) << focused()->objectName().toStdString();
  }

  // The dimmed frame follows the window, and the card stays centred and inside it.
  for (const QSize size : {QSize(400, 500), QSize(1200, 800)}) {
    // The dialog stays open while the window becomes first narrower, then wider than the 1000 it
    // started with.
    fixture.window->resize(size);
    test::drainEvents();
    EXPECT_EQ(frame->geometry(), view()->rect());
    EXPECT_TRUE(frame->rect().contains(dialog->geometry())) << size.width();
    EXPECT_TRUE(centredIn(dialog->geometry(), frame->rect())) << size.width();
  }

  QTest::keyClick(focused(), Qt::Key_Escape);
  ASSERT_TRUE(test::processEventsUntil([&] { return *answer.done; }, 5000));
  // value() unwraps the outer optional and throws if the task stored nothing; what is compared is
  // the dialog's own answer, which Esc leaves empty.
  EXPECT_EQ(answer.value->value(), std::nullopt);
  EXPECT_EQ(focused(), field);
}

// The ways a case tries to dismiss the dialog; pressOnCard is the one that must leave it open.
enum class Dismissal { escape, pressBeside, pressOnCard };

TEST_F(DialogOverlayTest, EscAndAPressBesideDismissDialogsAndSheetsAndAPressOnTheCardDoesNot) {
  fixture.showRoot(QSize(1000, 700));
  struct Case {
    const char* name;
    bool sheet;
    Dismissal how;
  };
  const Case cases[] = {
      {"dialog, Esc", false, Dismissal::escape},
      {"dialog, press beside", false, Dismissal::pressBeside},
      {"dialog, press on the card", false, Dismissal::pressOnCard},
      {"sheet, Esc", true, Dismissal::escape},
      {"sheet, press beside", true, Dismissal::pressBeside},
      {"sheet, press on the card", true, Dismissal::pressOnCard},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both answer nothing when dismissed; the PIN dialog's text would be an empty string.
    OverlayAnswer<std::optional<QString>> pin;
    // One of the two is started in each pass, and the other is not read.
    OverlayAnswer<std::optional<bool>> cancel;
    if (c.sheet) {
      cancel = awaitAnswer(showCancelSessionDialog(dialogDependencies(*fixture.context)));
    } else {
      pin = awaitAnswer(askPin(dialogDependencies(*fixture.context), false));
    }
    test::drainEvents();
    ScreenRoute* route = fixture.navigator().top();
    ASSERT_EQ(route->kind(), c.sheet ? RouteKind::sheet : RouteKind::dialog);
    QWidget* card = route->widget();
    QWidget* frame = card->parentWidget();
    ASSERT_NE(frame, nullptr);
    switch (c.how) {
      case Dismissal::escape:
        QTest::keyClick(focused(), Qt::Key_Escape);
        break;
      case Dismissal::pressBeside:
        // Close to the frame's top left corner, clear of a centred card as well as of a sheet
        // along the bottom.
        QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(5, 5));
        break;
      case Dismissal::pressOnCard:
        // The card's own padding, where no control lies.
        QTest::mouseClick(card, Qt::LeftButton, {}, QPoint(6, 6));
        break;
    }
    test::drainEvents();
    // Refers to the flag that the running coroutine shares, so the wait below sees it change.
    bool& done = c.sheet ? *cancel.done : *pin.done;
    if (c.how == Dismissal::pressOnCard) {
      EXPECT_FALSE(done);
      EXPECT_EQ(fixture.navigator().top(), route);
      EXPECT_TRUE(card->isVisible());
      // The card is still open here, so the test removes the route itself. That too must end the
      // task without an answer, and the checks below then hold for all three ways.
      fixture.navigator().pop(route);
    }
    ASSERT_TRUE(test::processEventsUntil([&] { return done; }, 5000));
    if (c.sheet) {
      EXPECT_EQ(cancel.value->value(), std::nullopt);
    } else {
      EXPECT_EQ(pin.value->value(), std::nullopt);
    }
    // The cases share one window, so each has to leave just home behind for the next.
    EXPECT_EQ(fixture.routeNames(), QStringList{"home"});
  }
}

TEST_F(DialogOverlayTest, ASheetIsAtMost550WideCentredAlongTheBottomAndFillsANarrowWindow) {
  struct Case {
    QSize window;
    int expectX;
    int expectWidth;
  };
  // In a window 1000 wide the limit of 550 leaves 450, which is 225 on either side. At 400 the
  // limit does not apply, so the sheet starts at 0 and takes the full width.
  const Case cases[] = {
      {QSize(1000, 700), 225, 550},
      {QSize(400, 500), 0, 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.window.width());
    test::ScreenFixture screen;
    screen.showRoot(c.window);
    // The answer is not needed, and the sheet stays up although the task handle is dropped here.
    static_cast<void>(showNoFilesDialog(dialogDependencies(*screen.context)));
    test::drainEvents();
    QWidget* sheet = screen.navigator().top()->widget();
    ASSERT_NE(sheet, nullptr);
    ASSERT_EQ(sheet->objectName(), QStringLiteral("noFilesDialog"));
    QWidget* frame = sheet->parentWidget();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->objectName(), QStringLiteral("sheetFrame"));
    EXPECT_EQ(frame->geometry(), screen.navigator().view()->rect());
    EXPECT_EQ(sheet->x(), c.expectX);
    EXPECT_EQ(sheet->width(), c.expectWidth);
    // The sheet's geometry is in the frame's coordinates and the frame's rect starts at 0, so the
    // two bottom rows can be compared directly.
    EXPECT_EQ(sheet->geometry().bottom(), frame->rect().bottom());
    auto* panel = sheet->findChild<QWidget*>(QStringLiteral("bottomSheetPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->width(), c.expectWidth);
    if (c.window.width() >= 1000) {
      // "No files selected" and "Please select at least one file." stay on one line each.
      for (const char* name : {"dialogTitle", "dialogContent"}) {
        auto* text = sheet->findChild<QLabel*>(QString::fromLatin1(name));
        ASSERT_NE(text, nullptr);
        // The width of the text set on a single line must fit inside the label, otherwise it would
        // have to wrap.
        EXPECT_LE(text->fontMetrics().horizontalAdvance(text->text()), text->contentsRect().width())
            << name;
      }
    }
    screen.navigator().popUntil(screen.navigator().first());
    EXPECT_EQ(screen.routeNames(), QStringList{"home"});
  }
}

}  // namespace
}  // namespace bryndle
