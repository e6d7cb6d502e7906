/*
 * Checks the route stack of Navigator: which routes remain after a pop, a user's pop, popUntil()
 * or replaceAll(), and how the others ended. The fixture places the navigator's view in a shown
 * host window, and its push() records the end of each route under the route's name. Tests then
 * compare names(), the stack from bottom to top, with those endings: userLeft when the user closed
 * the route, removed when the application did. The last test follows a page transition with
 * animations off and on.
 */
#include <gtest/gtest.h>

#include <QDialog>
#include <QLabel>
#include <QMouseEvent>
#include <QTest>

#include <map>
#include <memory>

#include "config/foundation/navigator.h"
#include "support/event_loop.h"

namespace bryndle {
namespace {

// How each route ended, by name.
using Endings = std::map<QString, RouteEnd>;

class NavigatorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.resize(500, 600);
    // A child widget counts as visible only while its ancestors are shown, so the visibility
    // checks further down depend on this.
    host_.show();
    navigator_ = std::make_unique<Navigator>([this] { return animations_; });
    navigator_->view()->setParent(&host_);
    navigator_->view()->resize(host_.size());
    // setParent() hides a widget, so the view needs its own show() afterwards.
    navigator_->view()->show();
  }
  // Left to the members' reverse order, endings_ would be destroyed before navigator_. Resetting
  // here keeps the map alive for any end reported while the navigator goes.
  void TearDown() override { navigator_.reset(); }

  ScreenRoute* push(const QString& name, RouteKind kind = RouteKind::page) {
    // The casts give both branches one type, as QDialog* and QLabel* do not convert to each other.
    QWidget* widget = kind == RouteKind::dialog ? static_cast<QWidget*>(new QDialog)
                                                : static_cast<QWidget*>(new QLabel(name));
    widget->setObjectName(name);
    auto route = std::make_unique<ScreenRoute>(name, kind, widget);
    // Connected before the route is handed over, so that no end is missed. A name used twice keeps
    // just its latest end, so tests that look at endings need distinct names or a clear().
    QObject::connect(route.get(), &ScreenRoute::ended,
                     [this, name](RouteEnd how) { endings_[name] = how; });
    return navigator_->push(std::move(route), PageTransition::slideFromRight);
  }

  QStringList names() const {
    QStringList result;
    for (ScreenRoute* route : navigator_->routes()) result << route->name();
    return result;
  }

  QWidget host_;
  bool animations_ = false;
  std::unique_ptr<Navigator> navigator_;
  Endings endings_;
};

TEST_F(NavigatorTest, PopRemovesThatRouteWhereverItIsAndOnlyOnce) {
  push(QStringLiteral("home"));
  ScreenRoute* send = push(QStringLiteral("send"));
  push(QStringLiteral("status"));

  // Takes out the middle of three routes: home, send, status becomes home, status, and the top
  // does not change.
  EXPECT_TRUE(navigator_->pop(send));
  EXPECT_EQ(names(), (QStringList{QStringLiteral("home"), QStringLiteral("status")}));
  EXPECT_EQ(endings_.at(QStringLiteral("send")), RouteEnd::removed);
  // The route is gone: popping it again leaves the top where it is.
  EXPECT_FALSE(navigator_->pop(send));
  EXPECT_EQ(navigator_->top()->name(), QStringLiteral("status"));
}

TEST_F(NavigatorTest, TheUsersPopFollowsTheRulesOfTheTopRoute) {
  struct Case {
    const char* name;
    bool pushSecond;
    bool intercepts;
    // What maybePop() returns: true also when an interceptor took the request and the page stayed,
    // false when nothing was done.
    bool expectTaken;
    QStringList expectStack;
    bool expectIntercepted;
  };
  const Case cases[] = {
      {"the first page is never popped", false, false, false, {QStringLiteral("home")}, false},
      {"a plain page goes, as left by the user",
       true,
       false,
       true,
       {QStringLiteral("home")},
       false},
      {"an intercepting page runs its own leave handling and stays",
       true,
       true,
       true,
       {QStringLiteral("home"), QStringLiteral("progress")},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    navigator_->replaceAll(
        std::make_unique<ScreenRoute>(QStringLiteral("home"), RouteKind::page, new QLabel));
    // Has to follow replaceAll(), which itself ends routes left from the round before. An old
    // entry for "progress" could otherwise satisfy this round's check.
    endings_.clear();
    bool intercepted = false;
    if (c.pushSecond) {
      ScreenRoute* second = push(QStringLiteral("progress"));
      if (c.intercepts) second->setLeaveInterceptor([&] { intercepted = true; });
    }
    EXPECT_EQ(navigator_->maybePop(), c.expectTaken);
    EXPECT_EQ(names(), c.expectStack);
    EXPECT_EQ(intercepted, c.expectIntercepted);
    // at() throws for a name without an entry, and an intercepted page has not ended, so its
    // ending is not looked up.
    if (c.pushSecond && !c.intercepts) {
      EXPECT_EQ(endings_.at(QStringLiteral("progress")), RouteEnd::userLeft);
    }
  }
}

TEST_F(NavigatorTest, AnInterceptorMayPopItsOwnRoute) {
  push(QStringLiteral("home"));
  ScreenRoute* progress = push(QStringLiteral("progress"));
  // The interceptor removes the route that holds it while maybePop() is still running. The route
  // must therefore outlive this call and may not be deleted inside pop().
  progress->setLeaveInterceptor([this, progress] { navigator_->pop(progress); });
  EXPECT_TRUE(navigator_->maybePop());
  EXPECT_EQ(names(), QStringList{QStringLiteral("home")});
  // Its own decision to go is the application's pop, so no leave handling runs twice.
  EXPECT_EQ(endings_.at(QStringLiteral("progress")), RouteEnd::removed);
}

TEST_F(NavigatorTest, ServiceRemovalsTellEveryRemovedRouteDialogsAndSheetsIncluded) {
  push(QStringLiteral("home"));
  ScreenRoute* request = push(QStringLiteral("request"));
  push(QStringLiteral("options"));
  push(QStringLiteral("rename"), RouteKind::dialog);
  push(QStringLiteral("sheet"), RouteKind::sheet);

  // The named route itself stays: five routes become two, and the three above it end.
  navigator_->popUntil(request);
  EXPECT_EQ(names(), (QStringList{QStringLiteral("home"), QStringLiteral("request")}));
  for (const char* gone : {"options", "rename", "sheet"})
    EXPECT_EQ(endings_.at(QString::fromLatin1(gone)), RouteEnd::removed) << gone;

  // Unlike the user's pop, this also takes the bottom page.
  navigator_->replaceAll(
      std::make_unique<ScreenRoute>(QStringLiteral("home2"), RouteKind::page, new QLabel));
  EXPECT_EQ(names(), QStringList{QStringLiteral("home2")});
  EXPECT_EQ(endings_.at(QStringLiteral("request")), RouteEnd::removed);
  EXPECT_EQ(endings_.at(QStringLiteral("home")), RouteEnd::removed);
}

TEST_F(NavigatorTest, ADialogClosedByTheUserEndsAsLeftAndOneClosedByTheAppAsRemoved) {
  push(QStringLiteral("home"));
  ScreenRoute* first = push(QStringLiteral("pin"), RouteKind::dialog);
  auto* dialog = qobject_cast<QDialog*>(first->widget());
  ASSERT_NE(dialog, nullptr);
  EXPECT_TRUE(dialog->isVisible());
  EXPECT_TRUE(dialog->isModal()) << "opened with open()";
  // Drawn inside the window that holds the view, over a dimmed frame.
  EXPECT_FALSE(dialog->isWindow());
  EXPECT_EQ(dialog->window(), &host_);
  EXPECT_EQ(dialog->parentWidget()->objectName(), QStringLiteral("dialogFrame"));
  // Closes the dialog directly, without calling the navigator, which has to notice and drop the
  // route by itself.
  dialog->reject();
  EXPECT_EQ(names(), QStringList{QStringLiteral("home")});
  EXPECT_EQ(endings_.at(QStringLiteral("pin")), RouteEnd::userLeft);

  ScreenRoute* second = push(QStringLiteral("notice"), RouteKind::dialog);
  // A QPointer turns null when its dialog is deleted, so it can still be asked afterwards.
  // Deletion may take several rounds, as deleting the route can post a further deletion for the
  // dialog; three rounds are allowed.
  QPointer<QDialog> secondDialog = qobject_cast<QDialog*>(second->widget());
  navigator_->pop(second);
  EXPECT_EQ(endings_.at(QStringLiteral("notice")), RouteEnd::removed);
  // The route goes later, and its dialog with it.
  for (int round = 0; round < 3 && secondDialog; ++round)
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(secondDialog.isNull());
}

TEST_F(NavigatorTest, APressBesideASheetIsTheUsersPopOfTheSheet) {
  push(QStringLiteral("home"));
  ScreenRoute* sheet = push(QStringLiteral("options"), RouteKind::sheet);
  sheet->widget()->setMinimumHeight(100);
  navigator_->view()->resize(500, 600);
  // Lets the new sizes settle into the layout before a click that relies on coordinates.
  test::drainEvents();
  QWidget* frame = navigator_->view()->findChild<QWidget*>(QStringLiteral("sheetFrame"));
  ASSERT_NE(frame, nullptr);
  // The point is 20 pixels below the top of a view 600 high and must miss the sheet. A sheet tall
  // enough to reach it would receive the press itself.
  QTest::mouseClick(frame, Qt::LeftButton, {}, QPoint(250, 20));
  EXPECT_EQ(names(), QStringList{QStringLiteral("home")});
  EXPECT_EQ(endings_.at(QStringLiteral("options")), RouteEnd::userLeft);
}

TEST_F(NavigatorTest, OnlyTheTopPageIsShownAndTransitionsEndAtOnceWithAnimationsOff) {
  struct Case {
    const char* name;
    bool animations;
    bool expectAnimating;
  };
  const Case cases[] = {{"animations off", false, false}, {"animations on", true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set before the push, because the navigator asks for the switch through the callback given in
    // SetUp().
    animations_ = c.animations;
    navigator_->replaceAll(
        std::make_unique<ScreenRoute>(QStringLiteral("home"), RouteKind::page, new QLabel));
    ScreenRoute* home = navigator_->top();
    ScreenRoute* next = push(QStringLiteral("next"));
    // Asked before any events run: with animations on the slide must still be under way, with them
    // off it must be over already. Positions are checked at once only in the second case, since a
    // sliding page may be anywhere.
    EXPECT_EQ(navigator_->isAnimating(), c.expectAnimating);
    if (!c.expectAnimating) {
      EXPECT_EQ(next->widget()->pos(), QPoint(0, 0));
      EXPECT_FALSE(home->widget()->isVisible());
    }
    // Either way it ends with the new page in place and the one below hidden.
    ASSERT_TRUE(test::processEventsUntil([&] { return !navigator_->isAnimating(); }, 5000));
    EXPECT_EQ(next->widget()->pos(), QPoint(0, 0));
    EXPECT_TRUE(next->widget()->isVisible());
    EXPECT_FALSE(home->widget()->isVisible());
  }
}

}  // namespace
}  // namespace bryndle
