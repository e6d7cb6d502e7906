#pragma once

#include <QAbstractItemView>
#include <QMargins>
#include <QPointer>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWidget>

#include <functional>

namespace bryndle {

// The window's width class: mobile below 700 logical pixels, desktop from 800, neither between.
struct SizingInformation {
  bool isMobile = false;
  bool isDesktop = false;

  static SizingInformation forWidth(int width);
  bool operator==(const SizingInformation&) const = default;
};

// Hands the width class of the window to `build` when shown and on every resize of the window.
class ResponsiveBuilder : public QObject {
  Q_OBJECT
 public:
  ResponsiveBuilder(QWidget* widget, std::function<void(SizingInformation)> build);

  SizingInformation current() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void attachToWindow();

  QWidget* widget_;
  QPointer<QWidget> window_;
  std::function<void(SizingInformation)> build_;
};

// A list centred at a maximum width (600 at every use), with one padding for narrow windows and
// another for desktop-wide ones. Either a column of widgets in a scroll area, or one item view
// (a model/view list that can hold thousands of rows) inside the same padding.
class ResponsiveListView : public QWidget {
  Q_OBJECT
 public:
  ResponsiveListView(int maxWidth, QMargins narrowPadding, QMargins desktopPadding,
                     QWidget* parent = nullptr);

  // Children mode: appends a widget to the column.
  void addWidget(QWidget* child);
  void addSpacing(int pixels);
  // View mode: the view fills the padded column and scrolls by itself.
  void setView(QAbstractItemView* view);

  QMargins currentPadding() const;
  QScrollArea* scrollArea() const { return scroll_; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void relayout();

  int maxWidth_;
  QMargins narrow_;
  QMargins desktop_;
  QVBoxLayout* outer_;
  QScrollArea* scroll_ = nullptr;
  QWidget* column_ = nullptr;
  QVBoxLayout* columnLayout_ = nullptr;
  QAbstractItemView* view_ = nullptr;
};

}  // namespace bryndle
