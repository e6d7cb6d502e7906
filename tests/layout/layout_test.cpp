// Every scene of the page renderer, with the usual and with the longest texts, at the sizes a
// window takes and in both themes, as it opens and again after the window was made larger and
// back, held to the layout a user can read:
// - the window keeps the size it was given (no page asks for more than the smallest window);
// - no scroll area scrolls sideways: its horizontal range is 0 and its content is not wider
//   than its viewport;
// - every visible button, check box and text lies wholly inside each widget around it and
//   inside the window, except that a viewport of an area that scrolls vertically may hide what
//   lies above or below it (the user scrolls to it);
// - no text is drawn smaller than kSmallestText pixels (a text shrunk to fit is unreadable);
// - no label is squashed: it is at least one line of its font high, as high as its wrapped
//   lines, and as wide as its one line, or as its shortest form where it cuts with "…";
// - no such control lies under a visible widget stacked above it or above one of its parents
//   (a sibling drawn later over the same place; where the sibling has a mask, the part its
//   mask takes). A sibling that covers the whole of its parent is a layer (a scrim, a sheet,
//   the drop target): what lies under it is not read and not checked, the layer is. A strip
//   that draws nothing (the window's drag strip) may lie over texts, never over buttons.
// A dialog that opens as a window of its own is checked inside its window, and must fit in the
// program's window it opens over.

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QFontInfo>
#include <QFontMetrics>
#include <QFrame>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLayout>
#include <QListView>
#include <QPushButton>
#include <QRegion>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "page_scenes.h"
#include "util/native/file_saver.h"
#include "widget/window_drag_strip.h"

namespace bryndle::test {
namespace {

// The smallest window the program allows, the narrow one it opens with, the default one and a
// wide one.
const QSize kLayoutSizes[] = {QSize(400, 500), QSize(500, 600), QSize(900, 600), QSize(1000, 700)};

// The smallest text a user reads; the smallest the pages set is 12 px.
constexpr int kSmallestText = 10;

QString describe(const QWidget* widget) {
  QString text = QString::fromLatin1(widget->metaObject()->className());
  if (!widget->objectName().isEmpty()) text += u'#' + widget->objectName();
  return text;
}

QString describe(const QRect& rect) {
  return QStringLiteral("(%1,%2 %3x%4)")
      .arg(rect.x())
      .arg(rect.y())
      .arg(rect.width())
      .arg(rect.height());
}

// The widget's rectangle in its window's coordinates.
QRect inWindow(const QWidget* widget) {
  return QRect(widget->mapTo(widget->window(), QPoint(0, 0)), widget->size());
}

// Whether the user sees the widget: shown, and not faded out to nothing.
bool seen(const QWidget* widget) {
  if (!widget->isVisible()) return false;
  for (const QWidget* w = widget; w; w = w->isWindow() ? nullptr : w->parentWidget()) {
    if (auto* fade = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect());
        fade && fade->isEnabled() && fade->opacity() <= 0.0)
      return false;
  }
  return true;
}

bool isControl(const QWidget* widget) {
  if (qobject_cast<const QAbstractButton*>(widget)) return true;
  if (auto* label = qobject_cast<const QLabel*>(widget)) return !label->text().isEmpty();
  return false;
}

// The scroll area whose viewport `widget` is, if it scrolls vertically.
bool scrollsVertically(const QWidget* widget) {
  auto* area = qobject_cast<const QAbstractScrollArea*>(widget->parentWidget());
  return area && area->viewport() == widget && area->verticalScrollBar()->maximum() > 0;
}

void checkScrollArea(const QAbstractScrollArea* area, QStringList& faults) {
  const int range = area->horizontalScrollBar()->maximum();
  if (range > 0) {
    faults << QStringLiteral("%1 %2 scrolls sideways by %3")
                  .arg(describe(area), describe(inWindow(area)))
                  .arg(range);
  }
  if (auto* scroll = qobject_cast<const QScrollArea*>(area); scroll && scroll->widget()) {
    const int over = scroll->widget()->width() - scroll->viewport()->width();
    if (over > 0) {
      faults << QStringLiteral("%1 %2: its content %3 is %4 px wider than its viewport")
                    .arg(describe(area), describe(inWindow(area)), describe(scroll->widget()))
                    .arg(over);
    }
  }
}

// Whether a sibling stacked above `child` covers all of their parent: a layer over the page
// (a scrim, a sheet, the drop target) under which nothing is read, so nothing is checked.
bool underLayer(const QWidget* child) {
  for (; !child->isWindow(); child = child->parentWidget()) {
    const QWidget* parent = child->parentWidget();
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(child) + 1; i < siblings.size(); ++i) {
      auto* sibling = qobject_cast<QWidget*>(siblings[i]);
      if (sibling && !sibling->isWindow() && seen(sibling) && sibling->mask().isEmpty() &&
          sibling->geometry().contains(parent->rect()))
        return true;
    }
  }
  return false;
}

// The part of the window that `sibling` takes: its mask where it has one.
QRegion takenBy(const QWidget* sibling) {
  const QRect area = inWindow(sibling);
  if (sibling->mask().isEmpty()) return QRegion(area);
  return sibling->mask().translated(area.topLeft());
}

// Widgets that draw nothing of their own: a text under them reads as it would without them
// (buttons still must lie outside them; the strip leaves them free with its mask).
bool seeThrough(const QWidget* widget) { return qobject_cast<const WindowDragStrip*>(widget); }

// Why a label cannot show its text in the room it was given: lower than one line of its font,
// lower than its wrapped lines need, or narrower than its one line (a label that shortens its
// text with "…" asks for less, and is held to that). Empty when it can.
QString squashedText(const QLabel* label) {
  const int line = QFontMetrics(label->font()).height();
  const int height = label->contentsRect().height() - 2 * label->margin();
  if (height < line) {
    return QStringLiteral("is squashed: %1 px high for a line of %2 px").arg(height).arg(line);
  }
  if (label->wordWrap() || label->hasHeightForWidth()) {
    const int needed = label->heightForWidth(label->width());
    if (needed > label->height()) {
      return QStringLiteral("cuts its wrapped lines: %1 px high for %2 px")
          .arg(label->height())
          .arg(needed);
    }
  }
  if (label->wordWrap()) {
    // Wrapped where a line may break, as the label draws it: no line is wider than the label.
    const int width = label->contentsRect().width() - 2 * label->margin();
    QString text = label->text();
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, label->font());
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    int widest = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(width);
      widest = std::max(widest, static_cast<int>(std::ceil(line.naturalTextWidth())));
    }
    layout.endLayout();
    if (widest > width) {
      return QStringLiteral("cuts a word: %1 px wide for a line of %2 px").arg(width).arg(widest);
    }
    return {};
  }
  if (const int needed = label->minimumSizeHint().width(); label->width() < needed) {
    return QStringLiteral("cuts its text: %1 px wide for %2 px").arg(label->width()).arg(needed);
  }
  return {};
}

void checkControl(const QWidget* control, QStringList& faults) {
  QRect own = inWindow(control);
  if (underLayer(control)) return;
  // A label squashed to nothing is the worst case of a squashed one.
  if (auto* label = qobject_cast<const QLabel*>(control)) {
    if (const QString squashed = squashedText(label); !squashed.isEmpty())
      faults << QStringLiteral("%1 %2 %3").arg(describe(control), describe(own), squashed);
  }
  if (own.isEmpty()) return;
  if (auto* label = qobject_cast<const QLabel*>(control)) {
    if (const int height = QFontInfo(label->font()).pixelSize(); height < kSmallestText) {
      faults << QStringLiteral("%1 %2 draws its text %3 px high")
                    .arg(describe(control), describe(own))
                    .arg(height);
    }
  }
  const bool isButton = qobject_cast<const QAbstractButton*>(control);
  for (const QWidget* child = control; !child->isWindow(); child = child->parentWidget()) {
    const QWidget* parent = child->parentWidget();
    // Cut off by a widget around it.
    const QRect around = inWindow(parent);
    if (!around.contains(own)) {
      const bool sideways = own.left() < around.left() || own.right() > around.right();
      if (sideways || !scrollsVertically(parent)) {
        faults << QStringLiteral("%1 %2 lies outside %3 %4")
                      .arg(describe(control), describe(inWindow(control)), describe(parent),
                           describe(around));
        return;
      }
    }
    // What a vertically scrolling viewport hides is reached by scrolling; the rest is shown.
    if (scrollsVertically(parent)) {
      own = own.intersected(around);
      if (own.isEmpty()) return;
    }
    // Covered by a sibling of it or of a widget around it, stacked above.
    const QObjectList& siblings = parent->children();
    for (qsizetype i = siblings.indexOf(child) + 1; i < siblings.size(); ++i) {
      auto* sibling = qobject_cast<QWidget*>(siblings[i]);
      if (!sibling || sibling->isWindow() || !seen(sibling)) continue;
      if (!isButton && seeThrough(sibling)) continue;
      if (!takenBy(sibling).intersected(own.intersected(around)).isEmpty()) {
        faults << QStringLiteral("%1 %2 lies under %3 %4")
                      .arg(describe(control), describe(inWindow(control)), describe(sibling),
                           describe(inWindow(sibling)));
        return;
      }
    }
  }
}

// The faults of the layout under `root`, which is shown in a window of its own.
QStringList layoutFaults(QWidget* root) {
  QStringList faults;
  QList<QWidget*> widgets = root->findChildren<QWidget*>();
  widgets.prepend(root);
  for (QWidget* widget : widgets) {
    if (widget->window() != root->window() || !seen(widget)) continue;
    if (auto* area = qobject_cast<QAbstractScrollArea*>(widget)) checkScrollArea(area, faults);
    if (isControl(widget)) checkControl(widget, faults);
  }
  return faults;
}

QStringList sceneFaults(PageScene& scene, QSize size) {
  QStringList faults;
  if (scene.window->size() != size) {
    faults << QStringLiteral("the window is %1x%2, not %3x%4")
                  .arg(scene.window->width())
                  .arg(scene.window->height())
                  .arg(size.width())
                  .arg(size.height());
  }
  QWidget* dialog = sceneDialog(scene);
  if (dialog && dialog->isWindow()) {
    if (dialog->width() > size.width() || dialog->height() > size.height()) {
      faults << QStringLiteral("the dialog %1 is %2x%3, larger than the window")
                    .arg(describe(dialog))
                    .arg(dialog->width())
                    .arg(dialog->height());
    }
    faults << layoutFaults(dialog);
  } else if (dialog) {
    // A dialog drawn inside the window covers the page: the page is checked on its own scene.
    faults << layoutFaults(dialog);
  } else {
    faults << layoutFaults(scene.window.get());
  }
  faults.removeDuplicates();
  return faults;
}

// The check itself, on small hand-made windows: each builds one fault (or none) and names a
// piece of text that every line of the report must have.
struct CheckCase {
  const char* name;
  std::function<void(QWidget& window)> build;
  const char* expected;  // empty: no fault
};

const CheckCase kCheckCases[] = {
    {"a button inside the window",
     [](QWidget& window) {
       (new QPushButton(QStringLiteral("Go"), &window))->setGeometry(10, 10, 80, 30);
     },
     ""},
    {"a button past the right edge",
     [](QWidget& window) {
       auto* button = new QPushButton(QStringLiteral("Go"), &window);
       button->setObjectName(QStringLiteral("go"));
       button->setGeometry(250, 10, 80, 30);
     },
     "QPushButton#go (250,10 80x30) lies outside"},
    {"a text under a later sibling",
     [](QWidget& window) {
       (new QLabel(QStringLiteral("Name"), &window))->setGeometry(10, 10, 100, 20);
       (new QFrame(&window))->setGeometry(50, 0, 100, 40);
     },
     "QLabel (10,10 100x20) lies under QFrame"},
    {"a text over an earlier sibling",
     [](QWidget& window) {
       (new QFrame(&window))->setGeometry(50, 0, 100, 40);
       (new QLabel(QStringLiteral("Name"), &window))->setGeometry(10, 10, 100, 20);
     },
     ""},
    {"a button left free by a sibling's mask",
     [](QWidget& window) {
       (new QPushButton(QStringLiteral("Go"), &window))->setGeometry(10, 10, 80, 30);
       auto* strip = new QWidget(&window);
       strip->setGeometry(0, 0, 300, 50);
       strip->setMask(QRegion(100, 0, 200, 50));
     },
     ""},
    {"a page under a layer over the whole window",
     [](QWidget& window) {
       (new QPushButton(QStringLiteral("Go"), &window))->setGeometry(10, 10, 80, 30);
       (new QWidget(&window))->setGeometry(window.rect());
     },
     ""},
    {"a list scrolled past its bottom",
     [](QWidget& window) {
       auto* area = new QScrollArea(&window);
       area->setGeometry(0, 0, 300, 100);
       auto* column = new QWidget;
       column->resize(280, 400);
       (new QPushButton(QStringLiteral("Far down"), column))->setGeometry(10, 300, 100, 30);
       area->setWidget(column);
     },
     ""},
    {"a list wider than its viewport",
     [](QWidget& window) {
       auto* area = new QScrollArea(&window);
       area->setObjectName(QStringLiteral("wide"));
       area->setGeometry(0, 0, 300, 100);
       auto* row = new QWidget;
       row->resize(500, 50);
       area->setWidget(row);
     },
     "QScrollArea#wide (0,0 300x100)"},
    {"a label lower than its line",
     [](QWidget& window) {
       (new QLabel(QStringLiteral("Device Name:"), &window))->setGeometry(10, 10, 150, 4);
     },
     "is squashed: 4 px high"},
    {"a label squashed to nothing",
     [](QWidget& window) {
       (new QLabel(QStringLiteral("Device Name:"), &window))->setGeometry(10, 10, 150, 0);
     },
     "is squashed: 0 px high"},
    {"a label narrower than its line",
     [](QWidget& window) {
       (new QLabel(QStringLiteral("The shared family computer"), &window))
           ->setGeometry(10, 10, 30, 30);
     },
     "cuts its text: 30 px wide"},
    {"a wrapped label lower than its lines",
     [](QWidget& window) {
       auto* label =
           new QLabel(QStringLiteral("one two three four five six seven eight nine ten"), &window);
       label->setWordWrap(true);
       label->setGeometry(10, 10, 60, 30);
     },
     "cuts its wrapped lines"},
    {"a wrapped label with a word wider than it",
     [](QWidget& window) {
       auto* label =
           new QLabel(QStringLiteral("Original: Scan_of_the_signed_lease_agreement.pdf"), &window);
       label->setWordWrap(true);
       label->setGeometry(10, 10, 120, 60);
     },
     "cuts a word"},
    {"a text shrunk to fit",
     [](QWidget& window) {
       auto* label = new QLabel(QStringLiteral("A long alias"), &window);
       QFont tiny = label->font();
       tiny.setPixelSize(6);
       label->setFont(tiny);
       label->setGeometry(10, 10, 100, 20);
     },
     "draws its text 6 px high"},
};

class LayoutCheckTest : public ::testing::TestWithParam<CheckCase> {};

TEST_P(LayoutCheckTest, ReportsExactlyTheFaultBuilt) {
  QWidget window;
  window.resize(300, 200);
  GetParam().build(window);
  window.show();
  drainEvents();
  const QStringList faults = layoutFaults(&window);
  const QString expected = QString::fromLatin1(GetParam().expected);
  if (expected.isEmpty()) {
    EXPECT_TRUE(faults.isEmpty()) << qPrintable(faults.join(u'\n'));
  } else {
    ASSERT_FALSE(faults.isEmpty());
    for (const QString& fault : faults) EXPECT_TRUE(fault.contains(expected)) << qPrintable(fault);
  }
}

void PrintTo(const CheckCase& checkCase, std::ostream* out) { *out << checkCase.name; }

INSTANTIATE_TEST_SUITE_P(Windows, LayoutCheckTest, ::testing::ValuesIn(kCheckCases),
                         [](const ::testing::TestParamInfo<CheckCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name) {
                             if (c == ' ' || c == '\'') c = '_';
                           }
                           return name;
                         });

struct LayoutCase {
  const PageEntry* page;
  SceneTexts texts;
};

std::string caseName(const LayoutCase& c) {
  std::string name = c.page->name;
  if (c.texts == SceneTexts::long_) name += "-long";
  return name;
}

void PrintTo(const LayoutCase& layoutCase, std::ostream* out) { *out << caseName(layoutCase); }

std::vector<LayoutCase> layoutCases() {
  std::vector<LayoutCase> cases;
  for (const PageEntry& page : pageScenes()) {
    cases.push_back({&page, SceneTexts::usual});
    cases.push_back({&page, SceneTexts::long_});
  }
  return cases;
}

class LayoutTest : public ::testing::TestWithParam<LayoutCase> {
 protected:
  static void SetUpTestSuite() {
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    // The program's settings and keys would go to the user's folders: keep them away.
    home_ = new QTemporaryDir;
    qputenv("HOME", home_->path().toUtf8());
    qputenv("XDG_CONFIG_HOME", (home_->path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home_->path() + QStringLiteral("/data")).toUtf8());
    fileSaver_ = new FileSaver;
    setSceneFileSaver(fileSaver_);
  }
  static void TearDownTestSuite() {
    setSceneFileSaver(nullptr);
    delete fileSaver_;
    fileSaver_ = nullptr;
    delete home_;
    home_ = nullptr;
  }

  static inline QTemporaryDir* home_ = nullptr;
  static inline FileSaver* fileSaver_ = nullptr;
};

TEST_P(LayoutTest, NothingIsCutOffOrScrollsSideways) {
  const LayoutCase& layoutCase = GetParam();
  const std::string name = caseName(layoutCase);
  QStringList report;
  for (const RenderTheme theme : {RenderTheme::light, RenderTheme::dark}) {
    for (const QSize& size : kLayoutSizes) {
      const std::unique_ptr<PageScene> scene =
          openPageScene(*layoutCase.page, theme, size, layoutCase.texts);
      const QString where = QStringLiteral("%1 %2 %3x%4")
                                .arg(QString::fromStdString(name), themeName(theme))
                                .arg(size.width())
                                .arg(size.height());
      for (const QString& fault : sceneFaults(*scene, size))
        report << where + QStringLiteral(": ") + fault;
      // The same page after the user made the window larger and back (so tall that its lists
      // need no scroll bar): nothing may keep a width of the larger window.
      scene->window->resize(size + QSize(300, 2000));
      drainEvents();
      scene->window->resize(size);
      drainEvents();
      for (const QString& fault : sceneFaults(*scene, size))
        report << where + QStringLiteral(" after a resize: ") + fault;
    }
  }
  EXPECT_TRUE(report.isEmpty()) << qPrintable(report.join(u'\n'));
}

// The progress page at the smallest window with the longest destination: the title and the
// folder are the first rows and scroll away with the files, which then have the page's height.
TEST_F(LayoutTest, ALongDestinationScrollsAwayWithTheRowsOfTheProgressPage) {
  const PageEntry* entry = nullptr;
  for (const PageEntry& page : pageScenes()) {
    if (std::string(page.name) == "progress-thirty-files") entry = &page;
  }
  ASSERT_NE(entry, nullptr);
  const std::unique_ptr<PageScene> scene =
      openPageScene(*entry, RenderTheme::light, QSize(400, 500), SceneTexts::long_);
  auto* list = scene->window->findChild<QListView*>(QStringLiteral("progressFiles"));
  auto* folder = scene->window->findChild<QLabel*>(QStringLiteral("progressFolder"));
  ASSERT_TRUE(list && folder && list->model()->rowCount() > 10);
  const int rowHeight = list->visualRect(list->model()->index(0, 0)).height();
  ASSERT_GT(rowHeight, 0);
  // The wheel over the rows, as a user scrolls: a few notches down.
  for (int notch = 0; notch < 10; ++notch) {
    const QPoint at = list->viewport()->rect().center();
    QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
  }
  drainEvents();
  const QRect folderInWindow = inWindow(folder);
  const QRect rowsInWindow = inWindow(list->viewport());
  EXPECT_LE(folderInWindow.bottom(), rowsInWindow.top()) << "the folder stays over the rows";
  EXPECT_GE(rowsInWindow.height(), 3 * rowHeight)
      << "the rows have " << rowsInWindow.height() << " px, a row " << rowHeight;
  EXPECT_GT(list->indexAt(QPoint(1, 1)).row(), 0) << "the rows scrolled too";
  // Back up: the title and the folder come back above the first row.
  for (int notch = 0; notch < 40; ++notch) {
    const QPoint at = list->viewport()->rect().center();
    QWheelEvent wheel(at, list->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(list->viewport(), &wheel);
  }
  drainEvents();
  EXPECT_EQ(list->indexAt(QPoint(1, 1)).row(), 0);
  EXPECT_LT(inWindow(folder).bottom(), inWindow(list->viewport()).top());
  EXPECT_GE(inWindow(folder).top(), 0);
}

INSTANTIATE_TEST_SUITE_P(Scenes, LayoutTest, ::testing::ValuesIn(layoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase>& info) {
                           std::string name = caseName(info.param);
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace bryndle::test
