/*
 * Checks how buttons look, how much room they take and which kind each action of the app is drawn
 * in. The colour tests compute a look from a scheme and compare it with the scheme's roles or
 * measure its contrast, in light and dark. The size test measures one real button. The role test
 * builds real pages and dialogs, finds each button by its object name and reads its kind back, so
 * renaming a button or changing its kind has to be matched in the table.
 */
#include <QAbstractButton>
#include <QFontMetrics>

#include <cmath>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "config/foundation/theme.h"
#include "dialogs/input_dialogs.h"
#include "pages/file_name_input_dialog.h"
#include "pages/quick_actions_dialog.h"
#include "pages/receive_tab.h"
#include "provider/network/offer_presenter.h"
#include "support/screen_fixture.h"
#include "widget/buttons.h"

namespace bryndle {
namespace {

TEST(ButtonLookTest, EachKindTakesItsColoursFromItsRoles) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    const ColorScheme s = colorSchemeFromSeed(kSeedColor, brightness);
    // Stands for a kind that paints no plate of its own, so that what lies behind the button shows
    // through.
    const QColor none(Qt::transparent);
    struct Case {
      ButtonKind kind;
      bool checked;
      QColor background;
      QColor foreground;
      std::optional<QColor> outline;
    };
    // Outlined is listed twice because being checked changes its look: it then takes the colours
    // of a filled button, and its outline turns primary as well.
    const Case cases[] = {
        {ButtonKind::filled, false, s.primary, s.onPrimary, std::nullopt},
        {ButtonKind::tonal, false, s.secondaryContainer, s.onSecondaryContainer, std::nullopt},
        {ButtonKind::outlined, false, none, s.onSurface, s.outline},
        {ButtonKind::outlined, true, s.primary, s.onPrimary, s.primary},
        {ButtonKind::text, false, none, s.primary, std::nullopt},
    };
    for (const Case& c : cases) {
      const ButtonLook look = buttonLook(c.kind, s, {.enabled = true, .checked = c.checked});
      const std::string where = std::to_string(static_cast<int>(c.kind)) +
                                (c.checked ? " checked" : "") +
                                (brightness == Brightness::dark ? " dark" : " light");
      EXPECT_EQ(look.background, c.background) << where;
      EXPECT_EQ(look.foreground, c.foreground) << where;
      EXPECT_EQ(look.outline, c.outline) << where;
      // Disabled, every kind keeps a label that reads but looks unavailable.
      const ButtonLook disabled = buttonLook(c.kind, s, {.enabled = false, .checked = c.checked});
      EXPECT_NE(disabled.foreground, look.foreground) << where;
      // A disabled button without a plate is seen on the surface behind it, so that is the colour
      // to judge. Comparing the transparent colour itself would pass whatever the user sees.
      const QColor plate = disabled.background.alpha() == 0 ? s.surface : disabled.background;
      EXPECT_NE(plate, s.primary) << where;
    }
  }
}

// WCAG's contrast ratio of two opaque colours, from 1 (the same) to 21.
double contrast(const QColor& a, const QColor& b) {
  // Relative luminance: each sRGB channel is made linear first, then weighted by how bright the
  // eye finds it. The weights add up to 1, so white gives 1 and black 0.
  auto luminance = [](const QColor& c) {
    auto channel = [](double v) {
      return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
  };
  // The added 0.05 keeps the divisor above zero for black. White on black gives 1.05 / 0.05 = 21,
  // the upper end of the scale.
  const double x = luminance(a) + 0.05;
  const double y = luminance(b) + 0.05;
  // The lighter colour always goes on top, so the order of the arguments does not matter and the
  // result is never below 1.
  return std::max(x, y) / std::min(x, y);
}

TEST(ButtonLookTest, TheChosenToggleOfAPairReadsOnADialogCard) {
  for (Brightness brightness : {Brightness::light, Brightness::dark}) {
    const ColorScheme s = colorSchemeFromSeed(kSeedColor, brightness);
    // The card a dialog is drawn on: the surface raised by a step of the primary colour.
    const QColor card = mixColors(s.surface, s.primary, 0.11);
    const ButtonLook chosen = buttonLook(ButtonKind::outlined, s, {.checked = true});
    // The unchecked button has no plate, which is why its label is measured below against the card
    // and not against its own background.
    const ButtonLook other = buttonLook(ButtonKind::outlined, s, {.checked = false});
    const char* where = brightness == Brightness::dark ? "dark" : "light";
    // A state a user must tell apart: 3:1 against what is around it; its label 4.5:1.
    EXPECT_GE(contrast(chosen.background, card), 3.0) << where;
    EXPECT_GE(contrast(chosen.foreground, chosen.background), 4.5) << where;
    EXPECT_GE(contrast(other.foreground, card), 4.5) << where;
  }
}

TEST(ButtonTest, KeepsTheDesktopPaddingAndElidesInsteadOfWidening) {
  Button button(ButtonKind::filled, QStringLiteral("Accept"));
  button.setMaterialIcon(MaterialIcon::check);
  const QFontMetrics metrics(button.font());
  // 8 above and below, plus the 8 of the desktop fix (this test runs on a desktop).
  EXPECT_EQ(Button::verticalPadding(), 8 + desktopPaddingFix());
  // The taller of the text line and the 18 pixel icon sets the height, with the padding added
  // above and below. With a 15 pixel font and a padding of 16 that is 18 + 32 = 50.
  EXPECT_EQ(button.sizeHint().height(),
            std::max(metrics.height(), 18) + 2 * Button::verticalPadding());
  EXPECT_EQ(button.sizeHint().width(), 2 * Button::kSidePadding + 18 + Button::kIconGap +
                                           textWidth(button.font(), QStringLiteral("Accept")));
  // Two hundred letters are far wider than the limit below, so the minimum width can hold only if
  // the label may be cut.
  button.setText(QString(200, QLatin1Char('x')));
  EXPECT_LT(button.minimumSizeHint().width(), 120);
  // In a Qt dialog an auto-default button can become the one that Enter presses just by having the
  // focus.
  EXPECT_FALSE(button.autoDefault());
}

// Each action of the screens and dialogs, by the role it plays, and the kind it is drawn in.
class ButtonRolesTest : public ::testing::Test {
 protected:
  void SetUp() override { fixture.showRoot(); }

  // Puts a request on screen through the presenter. Without a message it is a request for files;
  // with a link as its message the page offers to open or copy it. Events are drained before
  // returning, so that callers can take the new page from the top of the navigator.
  void offer(std::optional<QString> message) {
    ReceivePageVm vm;
    vm.status = SessionStatus::waiting;
    vm.sender = Device{.alias = QStringLiteral("Sender"), .deviceType = DeviceType::mobile};
    vm.files = {FileDto{.id = QStringLiteral("a"), .fileName = QStringLiteral("a.txt"), .size = 3}};
    vm.message = std::move(message);
    viewModel = std::make_shared<ReceivePageVmProvider>(vm);
    fixture.context->offerPresenter->showOffer(viewModel);
    test::drainEvents();
  }

  test::ScreenFixture fixture;
  // Declared after the fixture and therefore released before it, while the context that shows the
  // offer still exists.
  std::shared_ptr<ReceivePageVmProvider> viewModel;
};

TEST_F(ButtonRolesTest, EveryActionIsDrawnInTheKindOfItsRole) {
  AppContext& context = *fixture.context;
  using Build = std::function<QWidget*()>;
  const Build filesOffer = [&]() -> QWidget* {
    offer(std::nullopt);
    return fixture.navigator().top()->widget();
  };
  const Build linkOffer = [&]() -> QWidget* {
    offer(QStringLiteral("https://example.org/page"));
    return fixture.navigator().top()->widget();
  };
  // The dialogs are made without a parent, unlike pages that belong to the navigator, so the loop
  // at the end has to delete them.
  const Build pin = [&]() -> QWidget* { return new PinDialog(*context.locale, true, true, false); };
  const Build message = [&]() -> QWidget* {
    return new MessageInputDialog(*context.locale, std::nullopt);
  };
  const Build rename = [&]() -> QWidget* {
    return new FileNameInputDialog(*context.locale, QStringLiteral("a.txt"),
                                   QStringLiteral("a.txt"));
  };
  const Build quickActions = [&]() -> QWidget* {
    return new QuickActionsDialog(*context.locale, context.selectedReceivingFiles);
  };
  const Build fileOptions = [&]() -> QWidget* {
    return new FileOptionsDialog(*context.locale,
                                 ReceiveHistoryEntry{.fileName = QStringLiteral("a.txt")});
  };
  struct Role {
    const char* role;
    Build build;
    const char* objectName;
    ButtonKind kind;
  };
  // Object names are unique only within one root: the PIN and the message dialog both have a
  // "confirmButton". Each row therefore names its own builder.
  const Role roles[] = {
      {"accepting a request", filesOffer, "receiveAcceptButton", ButtonKind::filled},
      {"declining a request", filesOffer, "receiveDeclineButton", ButtonKind::tonal},
      {"the request's options", filesOffer, "receiveOptionsButton", ButtonKind::text},
      {"opening a received link", linkOffer, "receiveOpenButton", ButtonKind::filled},
      {"copying a received message", linkOffer, "receiveCopyButton", ButtonKind::tonal},
      {"closing a received message", linkOffer, "receiveCloseButton", ButtonKind::text},
      {"confirming a PIN", pin, "confirmButton", ButtonKind::filled},
      {"cancelling a PIN", pin, "cancelButton", ButtonKind::text},
      {"confirming a message", message, "confirmButton", ButtonKind::filled},
      {"confirming a file name", rename, "fileNameConfirmButton", ButtonKind::filled},
      {"cancelling a file name", rename, "fileNameCancelButton", ButtonKind::text},
      {"confirming quick actions", quickActions, "quickActionsConfirmButton", ButtonKind::filled},
      {"choosing the counter", quickActions, "quickActionCounter", ButtonKind::outlined},
      {"choosing random names", quickActions, "quickActionRandom", ButtonKind::outlined},
      {"opening a received file", fileOptions, "fileOptionsOpen", ButtonKind::filled},
      {"closing the file options", fileOptions, "fileOptionsClose", ButtonKind::text},
  };
  for (const Role& role : roles) {
    // Built anew for each row, so three rows on the same request show three requests in turn, and
    // the button is searched for in the newest.
    QWidget* root = role.build();
    ASSERT_NE(root, nullptr) << role.role;
    // The search goes through all levels below the root and gives null for a wrong name as well as
    // for a widget that is no button.
    auto* button = root->findChild<QAbstractButton*>(QString::fromLatin1(role.objectName));
    ASSERT_NE(button, nullptr) << role.role;
    EXPECT_EQ(buttonKindOf(button), role.kind) << role.role;
    // A root with a parent belongs to that parent, and deleting it here would pull a page out from
    // under its owner.
    if (!root->parent()) delete root;
  }
}

}  // namespace
}  // namespace bryndle
