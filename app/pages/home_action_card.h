#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace bryndle {

// One of the home screen's two large actions: a gradient card with a title chip, a
// description and a picture, pressed as a whole.
class HomeActionCard : public QAbstractButton {
  Q_OBJECT
 public:
  HomeActionCard(QString title, QString description, QColor from, QColor to, QString image,
                 QWidget* parent = nullptr);

  void setTexts(const QString& title, const QString& description);
  QString title() const { return title_; }
  QString description() const { return description_; }
  QSize sizeHint() const override { return QSize(360, 240); }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QString title_;
  QString description_;
  QColor from_;
  QColor to_;
  QString image_;
};

}  // namespace bryndle
