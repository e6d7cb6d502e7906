#include <QApplication>
#include <QListView>
#include <QScrollArea>
#include <QScrollBar>
#include <QStringListModel>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <memory>

#include "support/event_loop.h"
#include "widget/scroll_chaining.h"

namespace bryndle {
namespace {

// A page that scrolls, holding a list of its own between two tall blocks.
struct ChainedPage {
  explicit ChainedPage(int rows) {
    QStringList names;
    for (int i = 0; i < rows; ++i) names << QStringLiteral("row %1").arg(i);
    model.setStringList(names);
    window = std::make_unique<QWidget>();
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(0, 0, 0, 0);
    page = new QScrollArea;
    page->setWidgetResizable(true);
    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    auto* above = new QWidget;
    above->setFixedHeight(100);
    column->addWidget(above);
    list = new QListView;
    list->setModel(&model);
    list->setFixedHeight(150);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    column->addWidget(list);
    auto* below = new QWidget;
    below->setFixedHeight(600);
    column->addWidget(below);
    page->setWidget(body);
    layout->addWidget(page);
    ScrollChaining::install(list);
    window->resize(300, 300);
    window->show();
    test::drainEvents();
  }

  // One wheel step over the middle of the list, delivered where the window system would
  // deliver it: to the widget under the pointer.
  void wheel(QPoint angle, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
    const QPoint global = list->viewport()->mapToGlobal(list->viewport()->rect().center());
    QWidget* under = window->childAt(window->mapFromGlobal(global));
    ASSERT_EQ(under, list->viewport());
    QWheelEvent event(under->mapFromGlobal(global), global, QPoint(), angle, Qt::NoButton,
                      Qt::NoModifier, phase, false);
    QApplication::sendEvent(under, &event);
  }
  QScrollBar* listBar() const { return list->verticalScrollBar(); }
  QScrollBar* pageBar() const { return page->verticalScrollBar(); }

  QStringListModel model;
  std::unique_ptr<QWidget> window;
  QScrollArea* page;
  QListView* list;
};

constexpr QPoint kDown(0, -120);
constexpr QPoint kUp(0, 120);

TEST(ScrollChainingTest, TheListScrollsUntilItsEndAndOnlyThenThePage) {
  ChainedPage page(40);
  ASSERT_GT(page.listBar()->maximum(), 0);
  ASSERT_GT(page.pageBar()->maximum(), 0);
  // Down: every step moves the list while it has room, the page not at all.
  int steps = 0;
  while (page.listBar()->value() < page.listBar()->maximum() && steps++ < 200) {
    const int before = page.listBar()->value();
    page.wheel(kDown);
    EXPECT_GT(page.listBar()->value(), before);
    ASSERT_EQ(page.pageBar()->value(), 0);
  }
  ASSERT_EQ(page.listBar()->value(), page.listBar()->maximum());
  // At its end the next step moves the page and leaves the list where it is.
  page.wheel(kDown);
  EXPECT_GT(page.pageBar()->value(), 0);
  EXPECT_EQ(page.listBar()->value(), page.listBar()->maximum());
  // Up: the list scrolls back first while the page keeps its place.
  const int pageAt = page.pageBar()->value();
  page.wheel(kUp);
  EXPECT_LT(page.listBar()->value(), page.listBar()->maximum());
  EXPECT_EQ(page.pageBar()->value(), pageAt);
}

TEST(ScrollChainingTest, WhatTheWheelMovesByWhereTheListStands) {
  struct Case {
    const char* name;
    int rows;
    int listAt;  // -1: at its end
    int pageAt;
    QPoint angle;
    bool listMoves;
    bool pageMoves;
  };
  const Case cases[] = {
      {"down at the top", 40, 0, 0, kDown, true, false},
      {"up in the middle", 40, 100, 50, kUp, true, false},
      {"down at the end", 40, -1, 0, kDown, false, true},
      {"up at the top", 40, 0, 60, kUp, false, true},
      {"up at the top of the page", 40, 0, 0, kUp, false, false},
      {"a list without anything to scroll", 3, 0, 0, kDown, false, true},
      {"sideways at the end", 40, -1, 0, QPoint(-120, 0), false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ChainedPage page(c.rows);
    page.listBar()->setValue(c.listAt < 0 ? page.listBar()->maximum() : c.listAt);
    page.pageBar()->setValue(c.pageAt);
    const int listBefore = page.listBar()->value();
    const int pageBefore = page.pageBar()->value();
    page.wheel(c.angle);
    EXPECT_EQ(page.listBar()->value() != listBefore, c.listMoves);
    EXPECT_EQ(page.pageBar()->value() != pageBefore, c.pageMoves);
  }
}

TEST(ScrollChainingTest, ATouchpadGestureKeepsToWhatItBeganToMove) {
  ChainedPage page(40);
  page.listBar()->setValue(page.listBar()->maximum() - 10);
  // A swipe that starts in the list runs the list to its end and stops there.
  page.wheel(QPoint(), Qt::ScrollBegin);
  for (int i = 0; i < 5; ++i) page.wheel(kDown, Qt::ScrollUpdate);
  page.wheel(kDown, Qt::ScrollMomentum);
  EXPECT_EQ(page.listBar()->value(), page.listBar()->maximum());
  EXPECT_EQ(page.pageBar()->value(), 0);
  page.wheel(QPoint(), Qt::ScrollEnd);
  // The next swipe finds the list at its end and moves the page, all the way through.
  page.wheel(QPoint(), Qt::ScrollBegin);
  page.wheel(kDown, Qt::ScrollUpdate);
  const int afterFirst = page.pageBar()->value();
  EXPECT_GT(afterFirst, 0);
  // Turning back within the swipe keeps moving the page, not the list.
  page.wheel(kUp, Qt::ScrollUpdate);
  EXPECT_LT(page.pageBar()->value(), afterFirst);
  EXPECT_EQ(page.listBar()->value(), page.listBar()->maximum());
  page.wheel(QPoint(), Qt::ScrollEnd);
}

TEST(ScrollChainingTest, FindsThePageAroundTheListAndLeavesWithTheList) {
  ChainedPage page(40);
  auto* chaining = page.list->findChild<ScrollChaining*>();
  ASSERT_NE(chaining, nullptr);
  EXPECT_EQ(chaining->outer(), page.page);
  QPointer<ScrollChaining> watched = chaining;
  delete page.list;
  EXPECT_TRUE(watched.isNull());
  // A list alone has no page to hand the wheel to, and keeps it.
  QListView alone;
  QStringListModel few(QStringList{QStringLiteral("a")});
  alone.setModel(&few);
  auto* lone = ScrollChaining::install(&alone);
  EXPECT_EQ(lone->outer(), nullptr);
}

}  // namespace
}  // namespace bryndle
