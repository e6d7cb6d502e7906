// The receive options page, the name dialog it opens, and offers that came through a
// signalling server, over a real server with curl as the sending peer.
#include <QAbstractButton>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include "common/util/peer_text.h"
#include "dialogs/dialog_frames.h"
#include "lists/fake_list_store.h"
#include "pages/file_name_input_dialog.h"
#include "pages/incoming_screens_fixture.h"
#include "pages/receive_options_page.h"
#include "pages/receive_page.h"
#include "provider/favorites_service.h"
#include "util/platform.h"

namespace bryndle::test {
namespace {

using nlohmann::ordered_json;

// The peer's prepare-upload call stays open while the user works, so each edit below acts on the
// same waiting session. The answer must reflect them together: f1 alone gets a token, and its
// bytes land as holiday.jpg in the newly chosen folder.
TEST_F(IncomingScreensTest, TheSelectionSurvivesRebuildsAndTheUploadLandsUnderTheNewName) {
  auto peer = post(url(QStringLiteral("/api/skiffra/v2/prepare-upload")), twoFiles());
  ASSERT_TRUE(waitForRequestPage());
  click(QStringLiteral("receiveOptionsButton"));
  // The cast gives null if the click opened some other page, and the assertion stops the test
  // before the pointer is used.
  auto* options = qobject_cast<ReceiveOptionsPage*>(fixture_.navigator().top()->widget());
  ASSERT_TRUE(options);
  ReceiveOptionsModel* model = options->model();
  // Untick notes.txt.
  ASSERT_TRUE(model->setData(model->index(1, ReceiveOptionsModel::checkColumn), Qt::Unchecked,
                             Qt::CheckStateRole));
  EXPECT_EQ(model->statusLine(1), QStringLiteral("Skipped - 3 B"));
  // The row: name (with its status line drawn under it), then the pencil, the box at the end;
  // no frame around the list. A click on the box ticks the file again under its own name.
  auto* table = options->findChild<QTableView*>(QStringLiteral("receiveOptionsFiles"));
  ASSERT_TRUE(table);
  EXPECT_EQ(table->frameShape(), QFrame::NoFrame);
  EXPECT_TRUE(table->isColumnHidden(ReceiveOptionsModel::statusColumn));
  // Positions on screen are compared rather than column numbers, so this holds the order the user
  // sees.
  EXPECT_LT(table->columnViewportPosition(ReceiveOptionsModel::nameColumn),
            table->columnViewportPosition(ReceiveOptionsModel::editColumn));
  EXPECT_LT(table->columnViewportPosition(ReceiveOptionsModel::editColumn),
            table->columnViewportPosition(ReceiveOptionsModel::checkColumn));
  // A maximum of 0 means there is nothing to scroll sideways: the visible columns fit the width of
  // the list.
  EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
  // visualRect answers in viewport coordinates, so the clicks go to the table's viewport and not
  // to the table itself.
  const QRect box = table->visualRect(model->index(1, ReceiveOptionsModel::checkColumn));
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
  EXPECT_EQ(model->statusLine(1), QStringLiteral("Unchanged - 3 B"));
  // The second click leaves notes.txt unticked again. Without it f2 would be accepted too, and the
  // check for its missing token would fail.
  QTest::mouseClick(table->viewport(), Qt::LeftButton, Qt::NoModifier, box.center());
  EXPECT_EQ(model->statusLine(1), QStringLiteral("Skipped - 3 B"));
  // Rename the photo: the offered extension comes back.
  options->editName(0);
  // editName has put the name dialog on top of the options page, so the field is searched for
  // under the navigator's top route, not under the options widget.
  auto* input =
      fixture_.navigator().top()->widget()->findChild<QLineEdit*>(QStringLiteral("fileNameInput"));
  ASSERT_TRUE(input);
  input->setText(QStringLiteral("holiday"));
  QTest::mouseClick(fixture_.navigator().top()->widget()->findChild<QAbstractButton*>(
                        QStringLiteral("fileNameConfirmButton")),
                    Qt::LeftButton);
  // Lets the confirmed name travel from the closed dialog back to the model before the status is
  // read.
  drainEvents();
  EXPECT_EQ(model->statusLine(0), QStringLiteral("Renamed - 5 B"));
  // Change the destination through the folder dialog.
  const QString elsewhere = root_.filePath(QStringLiteral("elsewhere"));
  ASSERT_TRUE(QDir().mkpath(elsewhere));
  click(QStringLiteral("receiveOptionsDestinationButton"));
  // The click comes first, so that a folder dialog is open to take this answer. The path must then
  // show up in the session itself, not just on the page.
  ASSERT_TRUE(fixture_.plugins.fileDialogs.answer(QStringList{elsewhere}));
  EXPECT_EQ(session()->destinationDirectory, elsewhere);
  // Back on the request page, accept.
  fixture_.navigator().maybePop();
  drainEvents();
  click(QStringLiteral("receiveAcceptButton"));
  // Accepting is what answers the peer, so the wait has to follow the click; before it, curl has
  // nothing to return with.
  const CurlResult answer = peer->wait();
  ASSERT_EQ(answer.status, 200);
  // The answer maps the id of each accepted file to its upload token. A skipped file has no key at
  // all, which is why contains is enough to tell the two apart.
  const ordered_json tokens = answer.json()["files"];
  EXPECT_TRUE(tokens.contains("f1"));
  EXPECT_FALSE(tokens.contains("f2"));
  const QString sessionId = session()->sessionId;
  const QString source = root_.filePath(QStringLiteral("source"));
  {
    // The inner block closes the file, which writes its buffered bytes out before curl reads it.
    // The content is 5 bytes long, matching the 5 B announced for the photo.
    QFile file(source);
    file.open(QIODevice::WriteOnly);
    file.write("12345");
  }
  // With -T curl would send a PUT, so -X sets the method to POST. The query carries the session,
  // the file id and the token from the answer above; the new name is not sent, since it is known
  // on the receiving side alone.
  auto upload = std::make_unique<CurlRun>(
      QStringList{QStringLiteral("-X"), QStringLiteral("POST"), QStringLiteral("-T"), source,
                  url(QStringLiteral("/api/skiffra/v2/upload"),
                      {{QStringLiteral("sessionId"), sessionId},
                       {QStringLiteral("fileId"), QStringLiteral("f1")},
                       {QStringLiteral("token"),
                        QString::fromStdString(tokens["f1"].get<std::string>())}})},
      root_.filePath(QStringLiteral("upload-answer")));
  EXPECT_EQ(upload->wait().status, 200);
  // The name was typed as "holiday"; the .jpg comes from the offered name.
  QFile landed(QDir(elsewhere).filePath(QStringLiteral("holiday.jpg")));
  ASSERT_TRUE(landed.open(QIODevice::ReadOnly));
  EXPECT_EQ(landed.readAll(), QByteArray("12345"));
}

// An offer that came through a signalling server, as its service would show it.
std::shared_ptr<ReceivePageVmProvider> offerViewModel(std::vector<FileDto> files,
                                                      std::optional<QString> message, int* calls) {
  // The model describes a sender without an IP address, found through signalling, whose alias
  // holds markup. The tests use these to check the badge, the name label and the match with a
  // favourite.
  ReceivePageVm vm;
  vm.status = SessionStatus::waiting;
  vm.sender.alias = QStringLiteral("Offering <b>peer</b>");
  vm.sender.fingerprint = QStringLiteral("offer-fp");
  vm.sender.ip = std::nullopt;
  vm.sender.discoveryMethods.insert(SignalingDiscovery{QStringLiteral("wss://s.invalid/v1/ws")});
  vm.files = std::move(files);
  vm.message = std::move(message);
  // The three callbacks share one counter, so a test can tell that exactly one of them ran, though
  // not which. The pointer is captured, so the caller's int must outlive the provider and the page
  // that shows it.
  vm.onAccept = [calls] { ++*calls; };
  vm.onDecline = [calls] { ++*calls; };
  vm.onClose = [calls] { ++*calls; };
  return std::make_shared<ReceivePageVmProvider>(vm);
}

// Sets just the fields named here; the rest of FileDto keeps its defaults.
FileDto offeredFile(const QString& id, const QString& name) {
  FileDto file;
  file.id = id;
  file.fileName = name;
  file.size = 7;
  return file;
}

// An offer's page is laid over a request that still waits for its answer. The state the request
// owns is recorded first and compared once the offer is shown, and again for the taskbar after it
// is declined.
TEST_F(IncomingScreensTest, AnOfferOverAWaitingRequestLeavesTheRequestsChoiceAlone) {
  auto peer = post(url(QStringLiteral("/api/skiffra/v2/prepare-upload")), twoFiles());
  ASSERT_TRUE(waitForRequestPage());
  // A copy, not a reference, so it keeps the choice as it was before the offer. The size check
  // makes sure the later comparison is not between two empty selections.
  const ReceiveSelection chosen = fixture_.context->selectedReceivingFiles.state();
  ASSERT_EQ(chosen.size(), 2u);
  // Plain auto copies the recorded lists. With references each list would later be compared with
  // itself, and the checks could not fail.
  const auto taskbarStates = fixture_.plugins.taskbar.states;
  const auto taskbarProgress = fixture_.plugins.taskbar.progress;

  int calls = 0;
  fixture_.context->offerPresenter->showOffer(offerViewModel(
      {offeredFile(QStringLiteral("o1"), QStringLiteral("other.bin"))}, std::nullopt, &calls));
  drainEvents();
  // Routes are listed from the bottom up: the offer sits on top, and the request page stays
  // beneath it.
  ASSERT_EQ(fixture_.routeNames(), (QStringList{QStringLiteral("home"), QStringLiteral("receive"),
                                                QStringLiteral("receiveOffer")}));
  EXPECT_EQ(fixture_.context->selectedReceivingFiles.state(), chosen);
  EXPECT_EQ(find<QLabel>(QStringLiteral("receiveSenderName"))->text(),
            displayPeerText(QStringLiteral("Offering <b>peer</b>")));
  // The sender has no IP address to show, so the badge names the transport instead.
  EXPECT_EQ(find<QLabel>(QStringLiteral("receiveAddressBadge"))->text(), QStringLiteral("WebRTC"));
  EXPECT_EQ(find<QLabel>(QStringLiteral("receiveSubtitle"))->text(),
            QStringLiteral("wants to send you a file"));
  // The button exists on the page but is hidden, so the lookup must succeed and the visibility is
  // what is checked.
  EXPECT_FALSE(find(QStringLiteral("receiveOptionsButton"))->isVisible());

  // Declining the offer closes its page only; the request still waits for its own answer.
  click(QStringLiteral("receiveDeclineButton"));
  drainEvents();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(fixture_.routeNames(),
            (QStringList{QStringLiteral("home"), QStringLiteral("receive")}));
  // The taskbar still shows the waiting request: the offer's page neither set nor cleared it.
  EXPECT_EQ(fixture_.plugins.taskbar.states, taskbarStates);
  EXPECT_EQ(fixture_.plugins.taskbar.progress, taskbarProgress);
  // curl is still waiting, which shows that declining the offer did not answer the HTTP request by
  // mistake.
  EXPECT_TRUE(peer->running());
  click(QStringLiteral("receiveAcceptButton"));
  const CurlResult answer = peer->wait();
  ASSERT_EQ(answer.status, 200);
  // Both files get tokens although the offer listed just one with another id: the selection made
  // for the request was used.
  EXPECT_TRUE(answer.json()["files"].contains("f1"));
  EXPECT_TRUE(answer.json()["files"].contains("f2"));
}

TEST_F(IncomingScreensTest, AnOffersButtonsCallItsModelAndCloseItsPage) {
  // A null message makes the page a file offer with accept and decline; a text makes it a message
  // with close and copy. The clipboard list is what the press should have written.
  struct Case {
    const char* button;
    std::optional<QString> message;
    QStringList clipboard;
  };
  const std::vector<Case> cases{
      {"receiveAcceptButton", std::nullopt, {}},
      {"receiveDeclineButton", std::nullopt, {}},
      {"receiveCloseButton", QStringLiteral("hi"), {}},
      {"receiveCopyButton", QStringLiteral("hi"), {QStringLiteral("hi")}},
  };
  for (const Case& c : cases) {
    // The fake plug-in gathers writes across rounds, so it is emptied for each case to be compared
    // with its own writes.
    fixture_.plugins.clipboard.written.clear();
    int calls = 0;
    fixture_.context->offerPresenter->showOffer(offerViewModel(
        {offeredFile(QStringLiteral("m"), QStringLiteral("m.txt"))}, c.message, &calls));
    drainEvents();
    ASSERT_EQ(fixture_.navigator().top()->name(), QStringLiteral("receiveOffer")) << c.button;
    click(QString::fromLatin1(c.button));
    drainEvents();
    // Exactly one call: copying also ends the offer, and closing the page afterwards must not
    // trigger a second callback.
    EXPECT_EQ(calls, 1) << c.button;
    // Being back at home is also what lets the next round start from the same routes.
    EXPECT_EQ(fixture_.routeNames(), QStringList{QStringLiteral("home")}) << c.button;
    EXPECT_EQ(fixture_.plugins.clipboard.written, c.clipboard) << c.button;
  }
  // The receive selection belongs to the receive controller's requests alone.
  EXPECT_TRUE(fixture_.context->selectedReceivingFiles.state().empty());
}

TEST_F(IncomingScreensTest, AnOfferFromAFavouriteShowsTheFavouritesName) {
  // The offer carries no IP address, so the fingerprint "offer-fp" is what ties it to this
  // favourite. The service is replaced before the offer is shown, so that the page finds the name.
  fixture_.context->favorites = favoritesServiceWith({FavoriteDevice::fromValues(
      QStringLiteral("offer-fp"), QStringLiteral("10.0.0.9"), 53317, QStringLiteral("My tablet"))});
  int calls = 0;
  fixture_.context->offerPresenter->showOffer(offerViewModel(
      {offeredFile(QStringLiteral("o1"), QStringLiteral("a.bin"))}, std::nullopt, &calls));
  drainEvents();
  EXPECT_EQ(find<QLabel>(QStringLiteral("receiveSenderName"))->text(),
            displayPeerText(QStringLiteral("My tablet")));
  fixture_.navigator().maybePop();
  drainEvents();
  EXPECT_EQ(calls, 1);  // leaving by Esc declines, which does nothing for an offer
  EXPECT_EQ(fixture_.routeNames(), QStringList{QStringLiteral("home")});
}

// Each row goes through checkFileNameInput, which gives either a name or an error. A name typed
// without an extension takes the offered one in lower case: "photo.JPG" and "holiday" give
// "holiday.jpg", while "holiday.png" stays as typed. In "a.b/README" the dot belongs to the
// folder, so nothing is added to "notes".
TEST(FileNameInputTest, ChecksTheNameExactlyAsItWillBeUsed) {
  LocaleSettings texts;
  // An accepted row has a name and an empty error; a refused row has no name and the text shown to
  // the user.
  struct Case {
    const char* original;
    const char* typed;
    std::optional<QString> name;
    const char* error;
  };
  // Shared by the refusals other than the empty field. Three blanks count as invalid rather than
  // empty, although blanks around a real name are dropped. Reserved Windows device names are
  // refused in either case, with or without an extension.
  const char* invalid = "Filename contains invalid characters";
  const std::vector<Case> cases{
      {"photo.JPG", "holiday", QStringLiteral("holiday.jpg"), ""},
      {"photo.jpg", "holiday.png", QStringLiteral("holiday.png"), ""},
      {"README", "notes", QStringLiteral("notes"), ""},
      {"a.b/README", "notes", QStringLiteral("notes"), ""},
      {"dir/photo.JPG", "  holiday  ", QStringLiteral("holiday.jpg"), ""},
      {"x.txt", "", std::nullopt, "Filename cannot be empty"},
      {"x.txt", "   ", std::nullopt, invalid},
      {"x.txt", "con", std::nullopt, invalid},
      {"x.txt", "CON.txt", std::nullopt, invalid},
      {"x.txt", "lpt9.log", std::nullopt, invalid},
      {"x.txt", "a:b", std::nullopt, invalid},
      {"x.txt", ".", std::nullopt, invalid},
      {"x.txt", "..", std::nullopt, invalid},
      {"x.txt", " .. ", std::nullopt, invalid},
      {"x.txt", "../etc/passwd", std::nullopt, invalid},
      {"x.txt", "a\\b", std::nullopt, invalid},
      {"x.txt", "a/b", std::nullopt, invalid},
  };
  for (const Case& c : cases) {
    const FileNameCheck check =
        checkFileNameInput(QString::fromUtf8(c.original), QString::fromUtf8(c.typed), texts);
    EXPECT_EQ(check.name, c.name) << c.typed;
    EXPECT_EQ(check.error, QString::fromUtf8(c.error)) << c.typed;
  }
  // A NUL cannot go in the table above, because a const char* ends at the first one; the name is
  // therefore built from QString parts.
  EXPECT_EQ(checkFileNameInput(QStringLiteral("x"),
                               QStringLiteral("a") + QChar(0) + QStringLiteral("b"), texts)
                .error,
            QString::fromUtf8(invalid));
  // The limit is tested from both sides: 256 characters are refused, and the same text cut to 255
  // is accepted unchanged.
  const QString tooLong(256, QLatin1Char('a'));
  EXPECT_EQ(checkFileNameInput(QStringLiteral("x"), tooLong, texts).error,
            QString::fromUtf8(invalid));
  EXPECT_EQ(checkFileNameInput(QStringLiteral("x"), tooLong.left(255), texts).name,
            tooLong.left(255));
  // An offered extension that no folder can hold is not appended.
  EXPECT_EQ(checkFileNameInput(QStringLiteral("a.b:c"), QStringLiteral("n"), texts).name,
            QStringLiteral("n"));
}

TEST(FileNameInputTest, ALongOriginalIsCutInTheMiddleAndKeepsItsExtension) {
  LocaleSettings texts;
  // The name is 138 characters long. Runs of x at the front and y at the back show which ends
  // survive the cut.
  const QString original = QString(30, QLatin1Char('x')) +
                           QStringLiteral("_signed_lease_agreement_with_every_appendix_") +
                           QString(60, QLatin1Char('y')) + QStringLiteral(".pdf");
  FileNameInputDialog dialog(texts, original, original);
  // No wider than the other dialogs, however long the name.
  EXPECT_LE(dialog.sizeHint().width(), AlertDialog::kMaximumWidth);
  // The cut depends on the width the label really gets, so the dialog is sized, shown and laid out
  // before the text is read.
  dialog.resize(dialog.sizeHint());
  dialog.show();
  drainEvents();
  auto* line = dialog.findChild<QLabel*>(QStringLiteral("fileNameOriginal"));
  ASSERT_NE(line, nullptr);
  // The peer's name sits between its isolates, which the cut keeps.
  EXPECT_TRUE(line->text().startsWith(QStringLiteral("Original: \u2068xxx")))
      << line->text().toStdString();
  // U+2026 is the ellipsis that stands for the part cut out.
  EXPECT_TRUE(line->text().contains(QChar(0x2026))) << line->text().toStdString();
  EXPECT_TRUE(line->text().endsWith(QStringLiteral("yyy.pdf\u2069"))) << line->text().toStdString();
  // Measured in the label's own font and over the whole line, so the "Original: " prefix counts
  // towards the width too.
  EXPECT_LE(line->fontMetrics().horizontalAdvance(line->text()), line->contentsRect().width());
}

TEST_F(IncomingScreensTest,
       TheOptionsPageShowsTheGalleryOnPhonesAndTheAppFolderWithoutAFileSystem) {
  // What the page should offer on a platform: the gallery choice, and a destination the user can
  // change.
  struct Case {
    TargetPlatform platform;
    bool gallery;
    bool editableFolder;
  };
  const Case cases[] = {{TargetPlatform::Linux, false, true},
                        {TargetPlatform::Android, true, true},
                        {TargetPlatform::IOS, true, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.platform));
    // The override lasts for one pass of the loop. It is set before the request arrives, so the
    // pages are built under the platform being tested.
    const ScopedPlatformOverride platform(PlatformEnvironment{c.platform, {}});
    // A folder among the files: the gallery starts off and says why.
    auto peer =
        post(url(QStringLiteral("/api/skiffra/v2/prepare-upload")),
             request({fileJson(QStringLiteral("f1"), QStringLiteral("album/photo.JPG"), 5)}));
    ASSERT_TRUE(waitForRequestPage());
    click(QStringLiteral("receiveOptionsButton"));
    QWidget* options = fixture_.navigator().top()->widget();
    auto* gallery = options->findChild<QComboBox*>(QStringLiteral("receiveOptionsGallery"));
    // Where there is no gallery the combo box is not created at all, so its presence is compared
    // with the expected value and the checks below run only if it exists.
    ASSERT_EQ(gallery != nullptr, c.gallery);
    // The destination button, by contrast, exists on each platform and is merely hidden. isHidden
    // reads the button's own flag, whatever the state of its parents.
    EXPECT_EQ(!options->findChild<QWidget*>(QStringLiteral("receiveOptionsDestinationButton"))
                   ->isHidden(),
              c.editableFolder);
    const QString destination =
        options->findChild<QLabel*>(QStringLiteral("receiveOptionsDestination"))->text();
    // Checked both ways: the fixed folder text appears where the folder cannot be changed, and a
    // different text where it can.
    EXPECT_EQ(destination == QStringLiteral("(Bryndle folder)"), !c.editableFolder);
    if (gallery) {
      EXPECT_EQ(options->findChild<QLabel*>(QStringLiteral("receiveOptionsGalleryTitle"))->text(),
                QStringLiteral("Save media to gallery"));
      auto* note = options->findChild<QLabel*>(QStringLiteral("receiveOptionsGalleryNote"));
      EXPECT_EQ(gallery->currentText(), QStringLiteral("Off"));
      EXPECT_FALSE(note->isHidden());
      EXPECT_EQ(note->text(),
                QStringLiteral("Turned off automatically because there are folders."));
      // Emits the signal a user's pick would send, without changing the box's current row. That it
      // reads "On" afterwards shows the page brought the box in line with the session.
      gallery->activated(gallery->findData(true));
      drainEvents();
      EXPECT_TRUE(session()->saveToGallery);
      EXPECT_EQ(gallery->currentText(), QStringLiteral("On"));
      // The note explains the automatic switch-off, so it goes away once the user has chosen for
      // themselves.
      EXPECT_TRUE(note->isHidden());
    }
    fixture_.navigator().maybePop();
    drainEvents();
    click(QStringLiteral("receiveDeclineButton"));
    // Declining answers the peer with 403 and ends the session, which frees the receiver for the
    // next platform's request.
    EXPECT_EQ(peer->wait().status, 403);
    drainEvents();
  }
}

}  // namespace
}  // namespace bryndle::test
