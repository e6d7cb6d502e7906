/*
 * Drives the favourite edit, delete and error dialogs through their real widgets, over a fake
 * address check and a fake list store. A test starts a dialog as a coroutine, finds widgets by
 * object name in whichever route is on top of the navigator, types and clicks, then reads the
 * outcome from the favourites service. Dialogs, probes and store writes finish on the event loop,
 * so tests drain it or wait on a condition before checking. The probe state is shared between the
 * test and the running coroutines, which lets a test hold a probe, look at the dialog meanwhile
 * and then release it.
 */
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "common/util/peer_text.h"
#include "config/foundation/navigator.h"
#include "core/answer_channel.h"
#include "dialogs/favorite_dialogs.h"
#include "lists/fake_list_store.h"
#include "pages/send_tab.h"
#include "provider/app_context.h"
#include "provider/persistence_test_support.h"
#include "support/event_loop.h"
#include "support/screen_fixture.h"

namespace bryndle {
namespace {

struct ProbeCall {
  QString ip;
  int port = 0;
  bool https = false;
};

// The address check at the dialog's seam: records each call and answers the device set up,
// or fails with `error`; while `hold` is set it waits until released.
struct ProbeState {
  // Filled before any waiting, so a test can count the calls while a probe is still held.
  std::vector<ProbeCall> calls;
  // Empty means the probe fails. It is read after the hold is over, so a test can set it up to the
  // moment of release.
  std::optional<Device> device;
  QString error = QStringLiteral("Connection refused");
  bool hold = false;
  // Resolved by the test to let a held probe go on. It has an effect only when hold was set before
  // the probe started.
  AnswerChannel<bool> release;
};

// Takes its arguments by value because a coroutine keeps its parameters in its own frame:
// references could dangle once the probe is suspended and the dialog's call has returned.
QCoro::Task<Device> fakeProbe(std::shared_ptr<ProbeState> state, QString ip, int port, bool https) {
  state->calls.push_back({ip, port, https});
  if (state->hold) {
    // The wait runs on a copy in this frame while the test resolves the channel in the state, so
    // both must stand for the same answer.
    AnswerChannel<bool> release = state->release;
    co_await release.wait();
  }
  // Thrown inside the coroutine, the error reaches whoever awaits the probe, with this text as its
  // what().
  if (!state->device) throw std::runtime_error(state->error.toStdString());
  co_return *state->device;
}

// Fields not named here keep the defaults of Device. Tests that compare ports pass their own, so
// that the value can be told from 53317.
Device peer(QString ip, QString alias, QString fingerprint, int port = 53317) {
  Device device;
  device.ip = std::move(ip);
  device.alias = std::move(alias);
  device.fingerprint = std::move(fingerprint);
  device.port = port;
  return device;
}

// Gives each test its own context, screens, stored lists and probe state. The helpers act on the
// top route, so the same click call reaches the edit dialog, then the delete dialog opened over
// it, then the edit dialog again.
class FavoriteDialogsTest : public test::SettingsFolderFixture {
 protected:
  // The settings service is built from the persistence object, so that one has to be opened first.
  // The root screen is shown last, when the services are in place; it is the route named home that
  // tests expect to return to.
  void SetUp() override {
    AppContext& context = *fixture.context;
    context.persistence = open();
    context.settings = std::make_unique<SettingsService>(*context.persistence);
    // The store works on the fixture's shared lists, so a test can change the stored data itself
    // and build another service over it.
    context.favorites =
        std::make_unique<FavoritesService>(std::make_shared<test::FakeListStore>(stored));
    fixture.showRoot(QSize(500, 600));
  }

  // What the dialogs name: the navigator, the texts, the settings and the favourites; the test
  // has no workers, and each dialog is given its probe.
  FavoriteDialogDependencies dependencies() const {
    // Hands out plain pointers into the context. They go stale when a test replaces a service, so
    // the dependencies are fetched anew for every dialog opened.
    AppContext& context = *fixture.context;
    return FavoriteDialogDependencies{{context.navigator.get(), *context.locale},
                                      context.settings.get(),
                                      context.favorites.get(),
                                      nullptr};
  }

  FavoriteProbe probe() {
    // Captures the shared state and not the fixture, so a probe that is still running keeps its
    // state alive by itself.
    return [state = probeState](QString ip, int port, bool https) {
      return fakeProbe(state, std::move(ip), port, https);
    };
  }
  // Opens the edit dialog; `closed` is set once its opener has finished.
  void openEdit(std::optional<FavoriteDevice> favorite, std::optional<Device> device) {
    // A new flag for each opening, so a late end of an earlier dialog cannot mark the current one
    // as closed.
    closed = std::make_shared<bool>(false);
    // The lambda captures nothing and gets the task and the flag as parameters. Parameters move
    // into the coroutine frame, while captures would sit in the temporary lambda object, which is
    // gone once this statement ends. If the task throws, the flag stays false and the waits on it
    // time out.
    runner = [](QCoro::Task<> task, std::shared_ptr<bool> done) -> QCoro::Task<> {
      co_await std::move(task);
      *done = true;
    }(openFavoriteEditDialog(dependencies(), std::move(favorite), std::move(device), probe()),
                                                                closed);
    // Gives the dialog the chance to be shown before the caller looks for its widgets.
    test::drainEvents();
  }
  QString topName() const {
    ScreenRoute* top = fixture.context->navigator->top();
    return top ? top->name() : QString();
  }
  // Gives null when there is no top route, when the route has no widget, or when no descendant has
  // both this object name and the type W.
  template <class W = QPushButton>
  W* onTop(const char* name) const {
    ScreenRoute* top = fixture.context->navigator->top();
    return top && top->widget() ? top->widget()->findChild<W*>(QString::fromLatin1(name)) : nullptr;
  }
  void click(const char* name) {
    // Looked up by the common base class, so push buttons and tool buttons are both found.
    auto* button = onTop<QAbstractButton>(name);
    // A failed ASSERT returns from this helper but not from the calling test, which goes on with
    // its next line.
    ASSERT_NE(button, nullptr) << name;
    QTest::mouseClick(button, Qt::LeftButton);
    test::drainEvents();
  }
  void type(const char* name, const QString& text) {
    auto* input = onTop<QLineEdit>(name);
    ASSERT_NE(input, nullptr) << name;
    // Replaces the whole text and, unlike key presses, is not stopped by a validator, so a text
    // such as 53a really ends up in the field.
    input->setText(text);
  }
  const Favorites& favorites() const { return fixture.context->favorites->state(); }
  FavoriteDevice addStored(QString alias, bool customAlias = false) {
    FavoriteDevice favorite = FavoriteDevice::fromValues(QStringLiteral("fp-desk"),
                                                         QStringLiteral("10.0.0.5"), 53317, alias);
    favorite.customAlias = customAlias;
    // The add runs asynchronously. Its end is seen by the list growing past this count, so the
    // count must be taken before the dispatch.
    const std::size_t before = favorites().size();
    static_cast<void>(fixture.context->favorites->dispatchAsync(AddFavoriteAction{favorite}));
    EXPECT_TRUE(test::processEventsUntil([&] { return favorites().size() > before; }, 5000));
    return favorite;
  }

  // Members are destroyed from the bottom up: the runner and the flag go before the screens, and
  // the probe state and stored lists go after them.
  std::shared_ptr<test::StoredLists> stored = std::make_shared<test::StoredLists>();
  std::shared_ptr<ProbeState> probeState = std::make_shared<ProbeState>();
  test::ScreenFixture fixture;
  std::shared_ptr<bool> closed;
  QCoro::Task<> runner;
};

TEST_F(FavoriteDialogsTest, FirstValuesComeFromTheDeviceThenTheFavoriteThenTheSettings) {
  const FavoriteDevice favorite = FavoriteDevice::fromValues(
      QStringLiteral("fp"), QStringLiteral("10.0.0.9"), 4000, QStringLiteral("Fav"));
  struct Case {
    std::optional<FavoriteDevice> favorite;
    std::optional<Device> device;
    QString title, name, ip, port;
  };
  // The rows cover a device, a favourite, and neither. The third expects port 47258, which differs
  // from the 53317 used by the peer helper, so it can't pass on that helper's default. The markup
  // in the first name must arrive in the input unchanged.
  const Case cases[] = {
      {std::nullopt,
       peer(QStringLiteral("10.0.0.2"), QStringLiteral("<b>Desk</b>"), QStringLiteral("fp2"), 5000),
       QStringLiteral("Add to favorites"), QStringLiteral("<b>Desk</b>"),
       QStringLiteral("10.0.0.2"), QStringLiteral("5000")},
      {favorite, std::nullopt, QStringLiteral("Settings"), QStringLiteral("Fav"),
       QStringLiteral("10.0.0.9"), QStringLiteral("4000")},
      {std::nullopt, std::nullopt, QStringLiteral("Add to favorites"), QString(), QString(),
       QStringLiteral("47258")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((c.title + c.name).toStdString());
    openEdit(c.favorite, c.device);
    ASSERT_EQ(topName(), QStringLiteral("favoriteEditDialog"));
    EXPECT_EQ(onTop<QLabel>("dialogTitle")->text(), c.title);
    EXPECT_EQ(onTop<QLineEdit>("favoriteNameInput")->text(), c.name);
    EXPECT_EQ(onTop<QLineEdit>("favoriteNameInput")->placeholderText(), QStringLiteral("(auto)"));
    EXPECT_EQ(onTop<QLineEdit>("favoriteIpInput")->text(), c.ip);
    EXPECT_EQ(onTop<QLineEdit>("favoritePortInput")->text(), c.port);
    // Only a favourite can be deleted from here.
    EXPECT_EQ(onTop("favoriteDeleteButton") != nullptr, c.favorite.has_value());
    // Each round has to end on the home route, since the next one opens its dialog from there.
    click("cancelButton");
    EXPECT_TRUE(test::processEventsUntil([&] { return *closed; }, 5000));
    EXPECT_EQ(topName(), QStringLiteral("home"));
  }
}

TEST_F(FavoriteDialogsTest, AddingProbesTheAddressAndKeepsTheFingerprintFoundThere) {
  struct Case {
    QString typedName;
    QString alias;
  };
  // The first name is trimmed to Study. The second is blank after trimming, so the alias reported
  // by the probed device is used.
  const Case cases[] = {{QStringLiteral("  Study  "), QStringLiteral("Study")},
                        {QStringLiteral("   "), QStringLiteral("Reported")}};
  for (const Case& c : cases) {
    SCOPED_TRACE((c.typedName).toStdString());
    probeState->calls.clear();
    // The probe reports port 1 while 53318 is typed, so the check on the stored port shows that
    // the typed one is kept.
    probeState->device =
        peer(QStringLiteral("10.0.0.7"), QStringLiteral("Reported"), QStringLiteral("fp-found"), 1);
    openEdit(std::nullopt, std::nullopt);
    type("favoriteIpInput", QStringLiteral("10.0.0.7"));
    type("favoritePortInput", QStringLiteral("53318"));
    type("favoriteNameInput", c.typedName);
    click("confirmButton");
    ASSERT_TRUE(test::processEventsUntil([&] { return *closed; }, 5000));
    ASSERT_EQ(probeState->calls.size(), 1u);
    EXPECT_EQ(probeState->calls[0].ip, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(probeState->calls[0].port, 53318);
    EXPECT_TRUE(probeState->calls[0].https);
    ASSERT_FALSE(favorites().empty());
    // The list is not emptied between rounds, so the entry just added is read from the back.
    const FavoriteDevice& added = favorites().back();
    EXPECT_EQ(added.fingerprint, QStringLiteral("fp-found"));
    EXPECT_EQ(added.ip, QStringLiteral("10.0.0.7"));
    EXPECT_EQ(added.port, 53318);
    EXPECT_EQ(added.alias, c.alias);
    // A name typed while adding does not count as custom, even when it differs from the reported
    // alias, as Study does from Reported. Editing treats a changed name differently.
    EXPECT_FALSE(added.customAlias);
  }
}

TEST_F(FavoriteDialogsTest, ConfirmDoesNothingWithoutAnAddressOrAWholePort) {
  // An empty address, an empty port, and a port that begins with digits but is not a number as a
  // whole.
  const std::pair<QString, QString> cases[] = {{QString(), QStringLiteral("53317")},
                                               {QStringLiteral("10.0.0.7"), QString()},
                                               {QStringLiteral("10.0.0.7"), QStringLiteral("53a")}};
  // One dialog serves all rows, because a refused confirm leaves it open. The click drains the
  // event loop, so a probe started by mistake would already be recorded when the calls are
  // checked.
  openEdit(std::nullopt, std::nullopt);
  for (const auto& [ip, port] : cases) {
    SCOPED_TRACE((ip + QLatin1Char('/') + port).toStdString());
    type("favoriteIpInput", ip);
    type("favoritePortInput", port);
    click("confirmButton");
    EXPECT_TRUE(probeState->calls.empty());
    EXPECT_EQ(topName(), QStringLiteral("favoriteEditDialog"));
  }
  EXPECT_TRUE(favorites().empty());
}

TEST_F(FavoriteDialogsTest, AFailedProbeShowsItsErrorAndGivesTheInputsBack) {
  // No device is set, so the probe throws once released. The hold keeps it waiting long enough to
  // see the disabled inputs.
  probeState->hold = true;
  probeState->error = QStringLiteral("<b>refused</b>");
  openEdit(std::nullopt, std::nullopt);
  type("favoriteIpInput", QStringLiteral("10.0.0.8"));
  click("confirmButton");
  // While the probe runs nothing can be changed or confirmed again.
  for (const char* name : {"favoriteNameInput", "favoriteIpInput", "favoritePortInput"}) {
    EXPECT_FALSE(onTop<QLineEdit>(name)->isEnabled()) << name;
  }
  EXPECT_FALSE(onTop("confirmButton")->isEnabled());
  EXPECT_FALSE(onTop<QWidget>("favoriteError")->isVisible());
  probeState->release.resolve(true);
  // The confirm button coming back is the sign that the dialog has handled the failure; the checks
  // below rely on that.
  ASSERT_TRUE(test::processEventsUntil([&] { return onTop("confirmButton")->isEnabled(); }, 5000));
  EXPECT_TRUE(onTop<QLineEdit>("favoriteIpInput")->isEnabled());
  EXPECT_TRUE(onTop<QWidget>("favoriteError")->isVisible());
  EXPECT_TRUE(favorites().empty());
  EXPECT_EQ(probeState->calls.size(), 1u);
  // The error dialog opens above the edit dialog, so from here on the lookups search the error
  // dialog. The text contains markup to show that it is displayed literally.
  click("favoriteErrorInfoButton");
  ASSERT_EQ(topName(), QStringLiteral("errorDialog"));
  EXPECT_EQ(onTop<QLabel>("dialogContent")->text(), QStringLiteral("<b>refused</b>"));
  EXPECT_EQ(onTop<QLabel>("dialogContent")->textFormat(), Qt::PlainText);
}

TEST_F(FavoriteDialogsTest, ADialogClosedWhileItsProbeRunsStillAddsTheFavorite) {
  probeState->hold = true;
  probeState->device =
      peer(QStringLiteral("10.0.0.7"), QStringLiteral("Late"), QStringLiteral("fp-late"));
  openEdit(std::nullopt, std::nullopt);
  type("favoriteIpInput", QStringLiteral("10.0.0.7"));
  click("confirmButton");
  // Closes the edit dialog while its probe is still waiting. The opener must finish at this point,
  // without the probe's answer.
  fixture.navigator().popUntil(fixture.navigator().first());
  ASSERT_TRUE(test::processEventsUntil([&] { return *closed; }, 5000));
  // Widgets passed to deleteLater are destroyed now, so the probe's answer arrives when they are
  // really gone. Without this line they might still exist and hide a use of them after closing.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  probeState->release.resolve(true);
  ASSERT_TRUE(test::processEventsUntil([&] { return !favorites().empty(); }, 5000));
  EXPECT_EQ(favorites().front().fingerprint, QStringLiteral("fp-late"));
  EXPECT_EQ(topName(), QStringLiteral("home"));
}

TEST_F(FavoriteDialogsTest, EditingKeepsTheDialogOpenAndMarksAChangedNameAsTheUsers) {
  struct Case {
    bool customBefore;
    QString typedName;
    bool customAfter;
  };
  // With Desk stored, the padded name trims to the same text and leaves the flag off, while Office
  // differs and turns it on. In the last row the name is unchanged and a flag that was already on
  // stays on.
  const Case cases[] = {{false, QStringLiteral(" Desk "), false},
                        {false, QStringLiteral("Office"), true},
                        {true, QStringLiteral("Desk"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE((c.typedName).toStdString());
    // Clearing the stored list is not enough, as the running service keeps its own state. A new
    // service starts from the emptied list, so front() is this round's favourite.
    stored->favorites.clear();
    fixture.context->favorites =
        std::make_unique<FavoritesService>(std::make_shared<test::FakeListStore>(stored));
    const FavoriteDevice favorite = addStored(QStringLiteral("Desk"), c.customBefore);
    openEdit(favorite, std::nullopt);
    type("favoriteNameInput", c.typedName);
    type("favoriteIpInput", QStringLiteral("10.0.0.6"));
    type("favoritePortInput", QStringLiteral("5000"));
    click("confirmButton");
    ASSERT_TRUE(test::processEventsUntil(
        [&] { return favorites().front().ip == QStringLiteral("10.0.0.6"); }, 5000));
    const FavoriteDevice& edited = favorites().front();
    EXPECT_EQ(edited.id, favorite.id);
    EXPECT_EQ(edited.fingerprint, favorite.fingerprint);
    EXPECT_EQ(edited.port, 5000);
    EXPECT_EQ(edited.alias, c.typedName.trimmed());
    EXPECT_EQ(edited.customAlias, c.customAfter);
    // Saving an edit does not probe the new address, unlike adding a favourite.
    EXPECT_TRUE(probeState->calls.empty());
    EXPECT_EQ(topName(), QStringLiteral("favoriteEditDialog"));
    click("cancelButton");
    ASSERT_TRUE(test::processEventsUntil([&] { return *closed; }, 5000));
  }
}

TEST_F(FavoriteDialogsTest, DeletingFromTheEditDialogAsksFirst) {
  const FavoriteDevice favorite = addStored(QStringLiteral("<i>Desk</i>"));
  openEdit(favorite, std::nullopt);
  click("favoriteDeleteButton");
  ASSERT_EQ(topName(), QStringLiteral("favoriteDeleteDialog"));
  EXPECT_EQ(onTop<QLabel>("dialogTitle")->text(), QStringLiteral("Delete from favorites"));
  EXPECT_EQ(onTop<QLabel>("dialogContent")->text(),
            QStringLiteral("Do you really want to delete from favorites \"%1\"?")
                .arg(displayPeerText(QStringLiteral("<i>Desk</i>"))));
  EXPECT_EQ(onTop<QLabel>("dialogContent")->textFormat(), Qt::PlainText);
  // Cancelling returns to the edit dialog below with the favourite kept. The second pass confirms,
  // which closes both dialogs.
  click("cancelButton");
  EXPECT_EQ(topName(), QStringLiteral("favoriteEditDialog"));
  EXPECT_EQ(favorites().size(), 1u);
  click("favoriteDeleteButton");
  click("deleteButton");
  ASSERT_TRUE(test::processEventsUntil([&] { return *closed; }, 5000));
  EXPECT_TRUE(favorites().empty());
  EXPECT_EQ(topName(), QStringLiteral("home"));
}

TEST_F(FavoriteDialogsTest, TheSendScreensFavoriteCallbackAddsADeviceOrAsksToDeleteAFavorite) {
  const FavoriteDevice favorite = addStored(QStringLiteral("Desk"));
  struct Case {
    Device device;
    QString dialog;
    const char* answer;
    std::size_t favoritesAfter;
  };
  // The order matters: the list carries over between rows, so the deletion comes last. The first
  // device differs from the stored favourite in address and fingerprint, the other two match it in
  // both.
  const Case cases[] = {
      {peer(QStringLiteral("10.0.0.3"), QStringLiteral("New"), QStringLiteral("fp-new")),
       QStringLiteral("favoriteEditDialog"), "cancelButton", 1},
      {peer(QStringLiteral("10.0.0.5"), QStringLiteral("Desk"), QStringLiteral("fp-desk")),
       QStringLiteral("favoriteDeleteDialog"), "cancelButton", 1},
      {peer(QStringLiteral("10.0.0.5"), QStringLiteral("Desk"), QStringLiteral("fp-desk")),
       QStringLiteral("favoriteDeleteDialog"), "deleteButton", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((QString::fromLatin1(c.answer) + c.device.fingerprint).toStdString());
    auto done = std::make_shared<bool>(false);
    // Built like the runner in openEdit, with parameters in place of captures so that they live in
    // the coroutine frame.
    auto running = [](QCoro::Task<> task, std::shared_ptr<bool> done) -> QCoro::Task<> {
      co_await std::move(task);
      *done = true;
    }(favoriteCallback(dependencies(), c.device), done);
    test::drainEvents();
    ASSERT_EQ(topName(), c.dialog);
    click(c.answer);
    ASSERT_TRUE(test::processEventsUntil([&] { return *done; }, 5000));
    EXPECT_EQ(favorites().size(), c.favoritesAfter);
    EXPECT_EQ(topName(), QStringLiteral("home"));
  }
}

}  // namespace
}  // namespace bryndle
