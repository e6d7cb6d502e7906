/*
 * Exercises the small widgets that the screens are built from: device tiles, labels that shrink or
 * cut, animations, thumbnails with their cache, snackbars and width-dependent layouts. The tests
 * build real widgets, change a state or a size, and read the result back through accessors or
 * geometry. Work that ends later, such as timers, layouts and picture decoding, needs the event
 * loop, so those tests drain events or wait for a condition with a generous time limit. Settings
 * and the sleep flag reach the animated widgets through one switch, which has to outlive them.
 */
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QListView>
#include <QResizeEvent>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <algorithm>

#include "common/util/peer_text.h"
#include "gen/locale_settings.h"
#include "provider/animation_switch.h"
#include "support/event_loop.h"
#include "support/pictures.h"
#include "widget/animations.h"
#include "widget/controls.h"
#include "widget/device_tiles.h"
#include "widget/responsive.h"
#include "widget/snackbar_host.h"
#include "widget/thumbnail_cache.h"
#include "widget/thumbnails.h"

namespace bryndle {
namespace {

using namespace std::chrono_literals;

// The address decides the transport badge of a tile: with one it reads "LAN • HTTP", without one
// "WebRTC". A missing model simply leaves out the second badge.
Device peer(std::optional<QString> ip, std::optional<QString> model, QString alias) {
  Device device;
  device.ip = std::move(ip);
  device.deviceModel = std::move(model);
  device.alias = std::move(alias);
  device.fingerprint = QStringLiteral("f");
  return device;
}

QStringList badgeTexts(const DeviceListTile& tile) {
  QStringList texts;
  for (const DeviceBadge* badge : tile.badges()) texts << badge->text();
  return texts;
}

TEST(DeviceListTileTest, ShowsPeerTextAsPlainTextWithItsBadges) {
  LocaleSettings texts;
  struct Case {
    Device device;
    // A name given here wins over the alias the device sends: the last case has the alias "Desk"
    // and shows "My desk".
    std::optional<QString> name;
    QString title;
    QStringList badges;
  };
  const Case cases[] = {
      {peer(QStringLiteral("192.168.1.5"), QStringLiteral("<i>Pixel</i>"),
            QStringLiteral("<b>x</b>")),
       std::nullopt,
       QStringLiteral("<b>x</b>"),
       {QString::fromUtf8("LAN \u2022 HTTP"), QStringLiteral("<i>Pixel</i>")}},
      {peer(std::nullopt, std::nullopt, QStringLiteral("Phone")),
       std::nullopt,
       QStringLiteral("Phone"),
       {QStringLiteral("WebRTC")}},
      {peer(QStringLiteral("10.0.0.2"), std::nullopt, QStringLiteral("Desk")),
       QStringLiteral("My desk"),
       QStringLiteral("My desk"),
       {QString::fromUtf8("LAN \u2022 HTTP")}},
  };
  for (const Case& c : cases) {
    DeviceListTile tile(c.device, c.name, texts);
    // Peer text is shown isolated from what is around it.
    EXPECT_EQ(tile.titleLabel()->text(), displayPeerText(c.title));
    EXPECT_EQ(tile.titleLabel()->textFormat(), Qt::PlainText);
    QStringList badges = c.badges;
    // Starts at 1 because the first badge is the app's own transport text. Only the badges after
    // it come from the peer and are isolated.
    for (qsizetype i = 1; i < badges.size(); ++i) badges[i] = displayPeerText(badges[i]);
    EXPECT_EQ(badgeTexts(tile), badges);
    // A label left to detect its format would render a model such as "<i>Pixel</i>" in italics
    // instead of showing the tags.
    for (const DeviceBadge* badge : tile.badges()) EXPECT_EQ(badge->textFormat(), Qt::PlainText);
  }
}

TEST(DeviceListTileTest, BadgesWrapToANewLineInsteadOfWideningTheTile) {
  LocaleSettings texts;
  // The run of 60 letters has no place to break, so word wrapping alone could not make this badge
  // fit.
  const QString model =
      QStringLiteral("A device model with a very long name, ") + QString(60, u'x');
  DeviceListTile tile(peer(QStringLiteral("192.168.1.5"), model, QStringLiteral("Desk")),
                      std::nullopt, texts);
  EXPECT_LT(tile.minimumSizeHint().width(), 300);
  // A widget whose height does not depend on its width answers -1 here, hence the fixed height as
  // a fallback.
  tile.resize(300, tile.heightForWidth(300) > 0 ? tile.heightForWidth(300) : 120);
  // Badge positions mean something only once the layout has run, so the tile is shown and its
  // events are handled before anything is measured.
  tile.show();
  test::drainEvents();
  const QList<DeviceBadge*> badges = tile.badges();
  ASSERT_EQ(badges.size(), 2);
  // The model goes below the transport badge, cut to the tile's width, its text kept whole.
  EXPECT_GT(badges[1]->y(), badges[0]->y());
  // The badge's right edge, taken into the tile's coordinates since the badge may sit inside a
  // nested widget.
  EXPECT_LE(badges[1]->mapTo(&tile, QPoint(badges[1]->width(), 0)).x(), tile.width());
  EXPECT_EQ(badges[1]->text(), displayPeerText(model));
  // Wide enough, both share one line.
  tile.resize(2000, tile.height());
  test::drainEvents();
  EXPECT_EQ(badges[1]->y(), badges[0]->y());
}

// A name shrinks to fit, but not below a readable floor; beyond that it is cut with "…" and
// kept whole in text().
TEST(FittedLabelTest, ShrinksDownToAReadableFloorThenCuts) {
  struct Case {
    const char* name;
    QString text;
    int width;
    bool shrunk;
    bool elided;
  };
  const Case cases[] = {
      {"fits", QStringLiteral("Desk"), 300, false, false},
      {"a little too long", QStringLiteral("A desk by the window upstairs"), 240, true, false},
      {"far too long", QStringLiteral("A device whose alias goes on ") + QString(80, u'x'), 240,
       true, true},
      {"line breaks", QStringLiteral("two\nlines"), 300, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FittedLabel label(20);
    label.setText(c.text);
    // The label is never shown, so the fitted size has to be right without waiting for a paint.
    label.resize(c.width, 30);
    EXPECT_EQ(label.floorPixelSize(), 14);
    const int shown = label.shownPixelSize();
    EXPECT_GE(shown, label.floorPixelSize());
    // The base is 20 pixels, so any smaller size counts as shrunk. The line-break case must stay
    // at 20: two short words do not need shrinking.
    EXPECT_EQ(shown < 20, c.shrunk);
    EXPECT_EQ(label.isElided(), c.elided);
    if (c.elided) {
      // Cutting is the last resort, so a cut label must already have reached its smallest size.
      EXPECT_EQ(shown, label.floorPixelSize());
    }
    EXPECT_EQ(label.text(), c.text);
  }
  // Floors follow the base: a headline keeps a headline's size, a small label its own.
  EXPECT_EQ(FittedLabel::defaultFloor(48), 28);
  // Here the floor equals the base, which leaves no room to shrink: a 12 pixel label can only be
  // cut.
  EXPECT_EQ(FittedLabel::defaultFloor(12), 12);
}

// A cut name's tooltip shows the whole name as typed, markup and ampersands included.
TEST(ElidedLabelTest, TheTooltipOfACutNameReadsAsTyped) {
  const QString names[] = {QStringLiteral("Tom & Jerry's computer in the upstairs office"),
                           QStringLiteral("<b>bold</b> &amp; a tag that no one should see run")};
  for (const QString& name : names) {
    SCOPED_TRACE(name.toStdString());
    ElidedLabel label;
    label.setFullText(name);
    label.resize(60, 30);
    label.show();
    test::drainEvents();
    // Unlike FittedLabel, this label's text() is the cut text, so a difference proves that the
    // name really was too long for 60 pixels.
    ASSERT_NE(label.text(), name);
    // Qt guesses whether a tooltip is rich text. If it took an escaped name for plain text, the
    // reader would see "Tom &amp; Jerry's", entity and all.
    ASSERT_TRUE(Qt::mightBeRichText(label.toolTip()));
    // Reads the HTML much as the tooltip does and gives back what the user sees. A name that was
    // not escaped would lose its tags here.
    QTextDocument shown;
    shown.setHtml(label.toolTip());
    EXPECT_EQ(shown.toPlainText(), name);
  }
}

TEST(DeviceListTileTest, ReadsItsTextsAgainOnALanguageChange) {
  LocaleSettings texts;
  DeviceListTile tile(peer(std::nullopt, std::nullopt, QStringLiteral("P")), std::nullopt, texts);
  // Changed after the tile was built, so the new word can appear only if the tile asks for its
  // texts again. The event below is its cue.
  texts.setOverrides(AppLocale::en, {{QStringLiteral("widgets.webRtc"), QStringLiteral("Signal")}});
  QEvent change(QEvent::LanguageChange);
  QApplication::sendEvent(&tile, &change);
  EXPECT_EQ(badgeTexts(tile), QStringList{QStringLiteral("Signal")});
}

// The order of the members matters: the animation switch is built from the two services above it,
// and the members are destroyed in reverse, so it goes before them.
struct PlaceholderFixture {
  Service<SettingsState> settings{SettingsState{}};
  Service<bool> sleep{false};
  AnimationSwitch animations{settings, sleep};
  Service<NearbyDevicesState> nearby{NearbyDevicesState{}};
  LocaleSettings texts;
};

TEST(DevicePlaceholderTest, FollowsTheScansAndTheAnimationSwitch) {
  PlaceholderFixture f;
  DevicePlaceholderListTile tile(f.nearby, f.animations, f.texts);
  EXPECT_FALSE(tile.scanning());
  EXPECT_EQ(tile.titleLabel()->text(), QStringLiteral("No devices found"));
  EXPECT_FALSE(tile.slideshow()->running());

  NearbyDevicesState scanning;
  // One address still being scanned is enough to count as scanning, whatever else is idle.
  scanning.runningIps.insert(QStringLiteral("192.168.1.2"));
  f.nearby.setState(scanning);
  EXPECT_TRUE(tile.scanning());
  EXPECT_EQ(tile.titleLabel()->text(), QStringLiteral("Scanning for devices..."));
  EXPECT_TRUE(tile.slideshow()->running());

  // Hidden in the tray, animations are off: the icons take turns without fading.
  f.sleep.setState(true);
  EXPECT_TRUE(tile.slideshow()->running());
  f.sleep.setState(false);
  EXPECT_TRUE(tile.slideshow()->running());

  // A fresh state replaces the former one, so no address is being scanned any more and the
  // favourites scan has to count by itself.
  NearbyDevicesState favourites;
  favourites.runningFavoriteScan = true;
  f.nearby.setState(favourites);
  EXPECT_TRUE(tile.scanning());
  f.nearby.setState(NearbyDevicesState{});
  EXPECT_FALSE(tile.scanning());
  // With both kinds of scan over, the icons must rest too, or a timer would go on running for a
  // row that has nothing to announce.
  EXPECT_FALSE(tile.slideshow()->running());
}

// In the narrowest window the send screen's column is 360 px wide: the row that says nobody
// was found, hint included, fits it and does not widen the page.
TEST(DevicePlaceholderTest, FitsTheNarrowestColumn) {
  PlaceholderFixture f;
  DevicePlaceholderListTile tile(f.nearby, f.animations, f.texts);
  // The hint is measured in the idle row, so the tile must not be in its scanning state when the
  // width is taken.
  ASSERT_FALSE(tile.scanning());
  EXPECT_LE(tile.minimumSizeHint().width(), 360);
  tile.resize(360, tile.heightForWidth(360) > 0 ? tile.heightForWidth(360) : 80);
  tile.show();
  test::drainEvents();
  auto* hint = tile.findChild<QLabel*>(QStringLiteral("placeholderHint"));
  ASSERT_NE(hint, nullptr);
  EXPECT_LE(hint->mapTo(&tile, QPoint(hint->width(), 0)).x(), tile.width());
}

// Numbered labels without a parent, for a slideshow to show in turn. The tests hand them straight
// over and never delete them.
std::vector<QWidget*> labels(int count) {
  std::vector<QWidget*> result;
  for (int i = 0; i < count; ++i) result.push_back(new QLabel(QString::number(i)));
  return result;
}

TEST(OpacitySlideshowTest, OneChildNeverSwitches) {
  OpacitySlideshow slideshow(labels(1), 1ms, 1ms, true);
  // Asked to run, it still reports that it does not: with a single child there is nothing to
  // switch to.
  EXPECT_FALSE(slideshow.running());
  test::drainEvents();
  EXPECT_EQ(slideshow.currentIndex(), 0);
}

TEST(OpacitySlideshowTest, SwitchesInTurnAndStopsWhenNotRunning) {
  Service<SettingsState> settings{SettingsState{}};
  Service<bool> sleep{false};
  AnimationSwitch animations(settings, sleep);
  OpacitySlideshow slideshow(labels(3), 5ms, 1ms, true, &animations);
  std::vector<int> seen;
  // Connecting after construction misses nothing, since a timer can fire only once the event loop
  // runs, and that happens in the wait below.
  QObject::connect(&slideshow, &OpacitySlideshow::switched,
                   [&](int index) { seen.push_back(index); });
  ASSERT_TRUE(test::processEventsUntil([&] { return seen.size() >= 4; }, 10000));
  // More switches may have arrived by the time the wait ends, so only the first four are compared.
  // Child 0 is on show from the start, which makes 1 the first index reported, and after 2 the
  // turn wraps to 0.
  EXPECT_EQ((std::vector<int>(seen.begin(), seen.begin() + 4)), (std::vector<int>{1, 2, 0, 1}));
  slideshow.setRunning(false);
  EXPECT_FALSE(slideshow.running());
  slideshow.setRunning(true);
  EXPECT_TRUE(slideshow.running());
}

TEST(OpacitySlideshowTest, SwitchesWithoutFadingWhileAnimationsAreOff) {
  SettingsState state;
  state.enableAnimations = false;
  Service<SettingsState> settings{state};
  Service<bool> sleep{false};
  AnimationSwitch animations(settings, sleep);
  OpacitySlideshow slideshow(labels(2), 5ms, 1ms, true, &animations);
  int switches = 0;
  QObject::connect(&slideshow, &OpacitySlideshow::switched, [&](int) {
    ++switches;
    EXPECT_EQ(slideshow.opacity(), 1.0);  // back to full at once
  });
  // Never blank in between: the next icon takes the place of the last one at once.
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(slideshow.graphicsEffect());
  ASSERT_NE(effect, nullptr);
  // The effect signals only real changes, so this keeps its starting value as long as the opacity
  // never moves. Checking it at each switch alone would miss a dip in between.
  double lowest = 1.0;
  QObject::connect(effect, &QGraphicsOpacityEffect::opacityChanged,
                   [&](qreal opacity) { lowest = std::min(lowest, double(opacity)); });
  // Two switches bring two children back to the first one, so the way there and the way back are
  // both covered.
  ASSERT_TRUE(test::processEventsUntil([&] { return switches >= 2; }, 10000));
  EXPECT_EQ(lowest, 1.0);
}

TEST(RotatingViewTest, TurnsByItsStepAndStaysWhereItStopped) {
  QPixmap picture(24, 24);
  RotatingView view(picture, 2000ms, true, true);
  // One turn of 6.28 in 2000 ms with a step of 33 ms: 6.28 × 33 / 2000 = 0.10362, negative because
  // this view turns in reverse.
  EXPECT_NEAR(view.step(), -0.10362, 1e-5);
  view.advance();
  EXPECT_NEAR(view.angle(), 6.28 - 0.10362, 1e-9);  // always from 0 up to 6.28
  // A hundred steps add up to about 10.4, more than a whole turn, so the angle has to wrap again
  // on the way.
  for (int i = 0; i < 100; ++i) view.advance();
  EXPECT_GE(view.angle(), 0.0);
  EXPECT_LT(view.angle(), 6.28);
  const double stopped = view.angle();
  view.setSpinning(false);
  // A step that comes after the stop must change nothing, or the picture would jump from where the
  // user saw it halt.
  view.advance();
  EXPECT_EQ(view.angle(), stopped);

  RotatingView forward(picture, 1000ms, true, false);
  // Half the time for a turn doubles the step, to 0.20724, and turning forward makes it positive.
  EXPECT_NEAR(forward.step(), 6.28 * 33 / 1000, 1e-12);
}

TEST(InitialTransitionsTest, EndAtOnceWithAnimationsOff) {
  SettingsState state;
  state.enableAnimations = false;
  Service<SettingsState> settings{state};
  Service<bool> sleep{false};
  AnimationSwitch animations(settings, sleep);
  InitialFadeTransition fade(new QLabel(QStringLiteral("x")), 300ms, 1ms, &animations);
  InitialSlideTransition slide(new QLabel(QStringLiteral("y")), QPointF(0, -1), QPointF(0, 0),
                               400ms, 0ms, &animations);
  // Both start from their first frame even with animations off. Only showing them lets them go to
  // the end.
  EXPECT_EQ(fade.opacity(), 0.0);
  EXPECT_EQ(slide.offset(), QPointF(0, -1));
  fade.show();
  slide.show();
  ASSERT_TRUE(test::processEventsUntil(
      [&] { return fade.opacity() == 1.0 && slide.offset() == QPointF(0, 0); }, 5000));
}

QByteArray pngOf(int width, int height) {
  QImage image(width, height, QImage::Format_RGB32);
  image.fill(Qt::red);
  return test::encodedPicture(image, "PNG");
}

// The CRC-32 that PNG chunks carry, bit by bit and lowest bit first: it starts from all ones and
// is inverted at the end.
std::uint32_t crc32Of(const QByteArray& bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (const char byte : bytes) {
    // Made unsigned first: where char is signed, a byte such as 0x89 would widen to a negative
    // number and disturb the upper 24 bits.
    crc ^= static_cast<std::uint8_t>(byte);
    // Subtracting the lowest bit from 0 gives all ones when it is set and zero otherwise, so the
    // polynomial is mixed in only when a 1 is shifted out.
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// A small PNG whose header claims `width` × `height` pixels, as a hostile peer could send.
QByteArray pngClaiming(std::uint32_t width, std::uint32_t height) {
  // Only the header is changed below; the pixel data stays that of a single pixel, so the file is
  // tiny whatever size it claims.
  QByteArray bytes = pngOf(1, 1);
  // The IHDR chunk follows the 8-byte signature: length (4), type (4), width, height, ...
  const auto put = [&](int at, std::uint32_t value) {
    // PNG numbers are big-endian, so the shifts go 24, 16, 8, 0. A width of 100000 is written as
    // 00 01 86 A0.
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
  };
  put(16, width);
  put(20, height);
  // The checksum covers the chunk's type and its 13 bytes of data: 17 bytes from offset 12, with
  // the sum right behind them at 29. It must match, or a decoder could refuse the picture for a
  // bad checksum before its size mattered.
  put(29, crc32Of(bytes.mid(12, 17)));
  return bytes;
}

// Ends on a picture as well as on the icon, since both are final states. False means that the time
// ran out while it was still loading.
bool waitLoaded(FileThumbnail& thumbnail) {
  return test::processEventsUntil(
      [&] { return thumbnail.state() != FileThumbnail::State::loading; }, 10000);
}

TEST(FileThumbnailTest, DecodesScaledOrFallsBackToTheTypeIcon) {
  QTemporaryDir dir;
  const QString picture = dir.filePath(QStringLiteral("wide.png"));
  {
    // The inner block closes the file, and so writes out its buffer, before any thumbnail reads it
    // by path.
    QFile file(picture);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(pngOf(1000, 500));
  }
  struct Case {
    const char* name;
    // A function and not a ready widget, so that each thumbnail is made, awaited and deleted in
    // its own turn.
    std::function<FileThumbnail*()> make;
    FileThumbnail::State state;
  };
  const Case cases[] = {
      {"bytes", [] { return FileThumbnail::fromBytes(pngOf(400, 200), FileType::image); },
       FileThumbnail::State::image},
      {"garbage",
       [] { return FileThumbnail::fromBytes(QByteArray("not a picture"), FileType::image); },
       FileThumbnail::State::icon},
      {"huge claimed size",
       [] { return FileThumbnail::fromBytes(pngClaiming(100000, 100000), FileType::image); },
       FileThumbnail::State::icon},
      {"truncated",
       [] { return FileThumbnail::fromBytes(pngOf(400, 200).left(60), FileType::image); },
       FileThumbnail::State::icon},
      {"path", [&] { return FileThumbnail::fromPath(picture, FileType::image); },
       FileThumbnail::State::image},
      {"deleted file",
       [&] {
         return FileThumbnail::fromPath(dir.filePath(QStringLiteral("gone.png")), FileType::image);
       },
       FileThumbnail::State::icon},
      {"not an image type", [&] { return FileThumbnail::fromPath(picture, FileType::pdf); },
       FileThumbnail::State::icon},
      {"text without bytes",
       [] {
         return FileThumbnail::smart(std::nullopt, std::nullopt, std::nullopt, FileType::text);
       },
       FileThumbnail::State::icon},
  };
  for (const Case& c : cases) {
    std::unique_ptr<FileThumbnail> thumbnail(c.make());
    ASSERT_TRUE(waitLoaded(*thumbnail)) << c.name;
    EXPECT_EQ(thumbnail->state(), c.state) << c.name;
    // The square keeps its size whether it holds a picture or an icon, so a list does not shift
    // when decoding ends.
    EXPECT_EQ(thumbnail->size(), QSize(50, 50)) << c.name;
    if (c.state == FileThumbnail::State::image) {
      // Decoded only as large as the square needs: the short side is the edge.
      const QSize decoded = thumbnail->image().deviceIndependentSize().toSize();
      // A 400 × 200 picture comes out as 100 × 50: the short side fills the square and the long
      // side reaches past it. The size is independent of the device, so the numbers hold on a
      // high-resolution screen too.
      EXPECT_EQ(std::min(decoded.width(), decoded.height()), 50) << c.name;
    }
  }
}

TEST(FileThumbnailTest, AThumbnailRemovedWhileDecodingDropsThePicture) {
  // A large picture, to make it likely that the decoding is still going on when the thumbnail is
  // deleted on the next line.
  auto* thumbnail = FileThumbnail::fromBytes(pngOf(2000, 2000), FileType::image);
  delete thumbnail;
  test::drainEvents(50);  // the decoded picture finds nobody and goes
  SUCCEED();
}

// Rows ask for their pictures each time they are drawn: one decode per picture however often
// they ask, and only the most recent pictures kept.
TEST(ThumbnailCacheTest, DecodesEachPictureOnceAndKeepsTheMostRecent) {
  // An edge of 50 pixels and room for two pictures, few enough for the third one to push one out.
  ThumbnailCache cache(50, 2);
  QStringList decoded;
  // Sent for failed pictures too, which lets the test wait for garbage and for a missing file in
  // the same way.
  QObject::connect(&cache, &ThumbnailCache::decoded, &cache,
                   [&](const QString& key) { decoded << key; });
  const ThumbnailCache::Source wide{QStringLiteral("wide"), pngOf(400, 200), std::nullopt};
  const ThumbnailCache::Source garbage{QStringLiteral("garbage"), QByteArray("not a picture"),
                                       std::nullopt};
  const ThumbnailCache::Source missing{QStringLiteral("missing"), std::nullopt,
                                       QStringLiteral("/nonexistent/x.png")};
  const ThumbnailCache::Source none{QStringLiteral("none"), std::nullopt, std::nullopt};

  // Without a source there is nothing to decode: the icon at once.
  ASSERT_TRUE(cache.picture(none));
  // There are two ways to have no picture: an empty result means it is still being decoded, while
  // a null picture is the final answer that the row shows its icon.
  EXPECT_TRUE(cache.picture(none)->isNull());
  EXPECT_EQ(cache.decodingCount(), 0);

  EXPECT_FALSE(cache.picture(wide));
  EXPECT_FALSE(cache.picture(wide));  // asked again while decoding: no second decode
  EXPECT_EQ(cache.decodingCount(), 1);
  ASSERT_TRUE(test::processEventsUntil([&] { return decoded.size() == 1; }, 10000));
  ASSERT_TRUE(cache.picture(wide));
  const QSize size = cache.picture(wide)->deviceIndependentSize().toSize();
  EXPECT_EQ(std::min(size.width(), size.height()), 50);

  // What is no picture ends as the icon, and is not decoded again either. One at a time, so
  // that the order of their ends is known.
  qsizetype expected = decoded.size();
  // Each failure takes one of the two places: garbage joins "wide", then the missing file makes
  // three and "wide" has to go.
  for (const ThumbnailCache::Source& source : {garbage, missing}) {
    EXPECT_FALSE(cache.picture(source));
    ++expected;
    ASSERT_TRUE(test::processEventsUntil([&] { return decoded.size() == expected; }, 10000));
    ASSERT_TRUE(cache.picture(source));
    EXPECT_TRUE(cache.picture(source)->isNull());
  }
  EXPECT_EQ(cache.decodingCount(), 0);

  // Two pictures fit: "wide", the least recently drawn, went and is decoded anew when its row
  // is drawn again; the last two are still there.
  EXPECT_FALSE(cache.picture(wide));
  // The fourth end is the second decode of "wide". Had the cache still held it, no signal would
  // come and the wait would time out.
  ASSERT_TRUE(test::processEventsUntil([&] { return decoded.size() == 4; }, 10000));
  EXPECT_EQ(decoded, (QStringList{QStringLiteral("wide"), QStringLiteral("garbage"),
                                  QStringLiteral("missing"), QStringLiteral("wide")}));
  // The new "wide" took the place of garbage, the older of the two failures, so the missing file's
  // answer is still kept beside it.
  EXPECT_TRUE(cache.picture(wide).has_value());
  EXPECT_TRUE(cache.picture(missing).has_value());
}

TEST(SnackbarHostTest, ShowsOneSnackbarAtATimeAsPlainText) {
  QWidget page;
  page.resize(500, 600);
  auto* child = new QWidget(&page);
  showSnackBar(child, QStringLiteral("first"));
  showSnackBar(child, QStringLiteral("<b>second</b>"));
  // Lets a replaced bar that is deleted later really go, so that the search below counts only what
  // is left.
  test::drainEvents();
  const QList<QLabel*> bars = page.findChildren<QLabel*>(QStringLiteral("snackbar"));
  ASSERT_EQ(bars.size(), 1);
  EXPECT_EQ(bars.front()->text(), QStringLiteral("<b>second</b>"));
  EXPECT_EQ(bars.front()->textFormat(), Qt::PlainText);
  EXPECT_EQ(SnackbarHost::of(&page)->current(), bars.front());
  // The bottom of a QRect is its last row, y + height - 1, hence the extra 1 beside the margin of
  // 12: on a page 600 high it is 587.
  EXPECT_EQ(bars.front()->geometry().bottom(), page.height() - 12 - 1);
  SnackbarHost::of(&page)->hide();
  EXPECT_EQ(SnackbarHost::of(&page)->current(), nullptr);
}

TEST(SnackbarHostTest, TheNearestAreaAboveTheContextShowsIt) {
  QWidget window;
  auto* page = new QWidget(&window);
  // Called for its effect: it makes the page an area that shows snackbars, so the search upwards
  // from a widget inside stops there and not at the window.
  SnackbarHost::of(page);
  auto* deep = new QWidget(new QWidget(page));
  showSnackBar(deep, QStringLiteral("here"));
  EXPECT_NE(SnackbarHost::of(page)->current(), nullptr);
  // Limited to direct children because the page lies inside the window too, and a full search
  // would find the page's own bar.
  EXPECT_TRUE(window.findChildren<QLabel*>(QStringLiteral("snackbar"), Qt::FindDirectChildrenOnly)
                  .isEmpty());
}

TEST(ResponsiveTest, WidthClassesBreakAt700And800) {
  struct Case {
    int width;
    bool mobile;
    bool desktop;
  };
  // The values on both sides of each break are listed: 699 is still mobile, 700 to 799 is neither,
  // and 800 is already desktop.
  const Case cases[] = {{400, true, false},  {699, true, false},  {700, false, false},
                        {750, false, false}, {799, false, false}, {800, false, true},
                        {1000, false, true}};
  for (const Case& c : cases) {
    EXPECT_EQ(SizingInformation::forWidth(c.width), (SizingInformation{c.mobile, c.desktop}))
        << c.width;
  }
}

TEST(ResponsiveTest, BuilderRecomputesOnEveryResizeOfTheWindow) {
  QWidget window;
  auto* content = new QWidget(&window);
  std::vector<SizingInformation> seen;
  new ResponsiveBuilder(content, [&](SizingInformation sizing) { seen.push_back(sizing); });
  for (int width : {699, 750, 800, 699}) {
    window.resize(width, 500);
    // Qt puts off the resize event of a hidden window until it is shown, so the test sends one
    // itself.
    QResizeEvent resize(QSize(width, 500), QSize());
    QApplication::sendEvent(&window, &resize);
  }
  ASSERT_GE(seen.size(), 4u);
  // The builder may report more often than once per width, for instance when it is made, so only
  // the last four are compared. The final 699 shows that the way back from desktop to mobile is
  // followed too.
  const std::vector<SizingInformation> last(seen.end() - 4, seen.end());
  EXPECT_EQ(last[0], (SizingInformation{true, false}));
  EXPECT_EQ(last[1], (SizingInformation{false, false}));
  EXPECT_EQ(last[2], (SizingInformation{false, true}));
  EXPECT_EQ(last[3], (SizingInformation{true, false}));
}

TEST(ResponsiveListViewTest, CentresAtItsWidthWithThePaddingOfTheWidthClass) {
  QWidget window;
  auto* list =
      new ResponsiveListView(600, QMargins(15, 20, 15, 20), QMargins(10, 30, 10, 30), &window);
  window.resize(500, 600);
  // No layout ties the list to the window, so both are resized by hand. At 500 pixels the first
  // set of margins applies, at 1000 the second.
  list->resize(500, 600);
  EXPECT_EQ(list->currentPadding(), QMargins(15, 20, 15, 20));
  window.resize(1000, 700);
  list->resize(1000, 700);
  EXPECT_EQ(list->currentPadding(), QMargins(10, 30, 10, 30));
}

TEST(ResponsiveListViewTest, HoldsAModelViewListOfThousandsOfRows) {
  QWidget window;
  auto* list =
      new ResponsiveListView(600, QMargins(15, 20, 15, 20), QMargins(10, 30, 10, 30), &window);
  QStringList rows;
  for (int i = 0; i < 20000; ++i) rows << QStringLiteral("file-%1").arg(i);
  QStringListModel model(rows);
  auto* view = new QListView;
  // Lets the view measure one row and take the others to be the same, instead of asking for the
  // size of all 20000.
  view->setUniformItemSizes(true);
  view->setModel(&model);
  list->setView(view);
  window.resize(1000, 700);
  list->resize(1000, 700);
  window.show();
  test::drainEvents();
  EXPECT_EQ(view->model()->rowCount(), 20000);
  // The view scrolls by itself. Inside a second scroll area it would have to be as tall as all its
  // rows, and the gain of a model view would be lost.
  EXPECT_EQ(list->scrollArea(), nullptr);
  // Centred: 200 pixels of space each side, then the desktop padding.
  EXPECT_EQ(view->geometry().left(), 210);
  // The column of 600 less the padding of 10 on each side. The left edge above follows from (1000
  // - 600) / 2 + 10 = 210.
  EXPECT_EQ(view->geometry().width(), 580);
}

}  // namespace
}  // namespace bryndle
