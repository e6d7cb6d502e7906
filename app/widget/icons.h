#pragma once

#include <QColor>
#include <QIcon>
#include <QLabel>
#include <QPixmap>

#include "common/model/device.h"
#include "common/model/file_type.h"

namespace bryndle {

// The Material icons the screens use, by their code point in the Material Icons font.
enum class MaterialIcon : char16_t {
  add = 0xe145,
  android = 0xe859,
  apps = 0xe5c3,
  archive = 0xe149,
  arrowBack = 0xe5c4,
  arrowDownward = 0xe5db,
  arrowForward = 0xe5c8,
  article = 0xef42,
  audiotrack = 0xe3a1,
  casino = 0xeb40,
  check = 0xe5ca,
  checkCircle = 0xe86c,
  chevronRight = 0xe5cc,
  close = 0xe5cd,
  computer = 0xe30a,
  contentCopy = 0xe14d,
  contentPaste = 0xe14f,
  delete_ = 0xe872,
  description = 0xe873,
  desktopWindows = 0xe30c,
  devicesOther = 0xe337,
  dns = 0xe875,
  download = 0xf090,
  edit = 0xe3c9,
  filePresent = 0xea0e,
  folder = 0xe2c7,
  folderOpen = 0xe2c8,
  history = 0xe889,
  image = 0xe3f4,
  info = 0xe88e,
  insertDriveFile = 0xe24d,
  lan = 0xeb2f,
  language = 0xe894,
  lightbulb = 0xe0f0,
  moreVert = 0xe5d4,
  movie = 0xe02c,
  openInNew = 0xe89e,
  permMedia = 0xe8a7,
  pictureAsPdf = 0xe415,
  playArrow = 0xe037,
  privacyTip = 0xf0dc,
  radioButtonUnchecked = 0xe836,
  refresh = 0xe5d5,
  router = 0xe328,
  search = 0xe8b6,
  send = 0xe163,
  settings = 0xe8b8,
  shield = 0xe9e0,
  slideshow = 0xe41b,
  smartphone = 0xe32c,
  stop = 0xe047,
  subject = 0xe8d2,
  sync = 0xe627,
  tableChart = 0xe265,
  terminal = 0xeb8e,
  textSnippet = 0xf1c6,
  undo = 0xe166,
  videocam = 0xe04b,
  warning = 0xe002,
};

// The icon of a file type: image, movie, description, subject, android, and for any other file
// `otherIcon`: file_present in thumbnails, the plain file on the receive options page.
MaterialIcon fileTypeIcon(FileType type, MaterialIcon otherIcon = MaterialIcon::filePresent);
// The icon of a device type: smartphone, computer, language (globe), terminal, dns.
MaterialIcon deviceTypeIcon(DeviceType type);

// Whether the icon font is there (Debian's fonts-material-design-icons-iconfont). Without it
// icons draw as a plain rounded outline, so that layouts stay as they are.
bool materialIconsAvailable();

// The icon drawn `size` logical pixels square in `color`, sharp on screens of `pixelRatio`.
QPixmap materialIconPixmap(MaterialIcon icon, int size, const QColor& color,
                           qreal pixelRatio = 1.0);
QIcon materialIcon(MaterialIcon icon, const QColor& color, int size = 24);

// A label that shows one icon at a fixed size; the colour follows the palette's window text
// unless one is set.
class IconLabel : public QLabel {
  Q_OBJECT
 public:
  IconLabel(MaterialIcon icon, int size, QWidget* parent = nullptr);

  MaterialIcon icon() const { return icon_; }
  void setIcon(MaterialIcon icon);
  void setColor(const QColor& color);
  void clearColor();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void render();

  MaterialIcon icon_;
  int size_;
  QColor color_;
};

}  // namespace bryndle
