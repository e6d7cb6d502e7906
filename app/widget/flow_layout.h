#pragma once

#include <QLayout>
#include <QList>

namespace bryndle {

// Lays its items out in rows that wrap to the width it is given, `spacing` pixels apart both
// ways, each row at the left unless setRowAlignment says otherwise. Its height follows its
// width, so a row of badges grows a line instead of widening its page.
class FlowLayout : public QLayout {
  Q_OBJECT
 public:
  explicit FlowLayout(int spacing, QWidget* parent = nullptr);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;
  void setRowAlignment(Qt::Alignment alignment);

 private:
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> items_;
  int gap_;
  Qt::Alignment rowAlignment_ = Qt::AlignLeft;
};

}  // namespace bryndle
