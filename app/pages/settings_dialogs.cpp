/*
 * Builds three dialogs, for running the server, setting the alias and setting the port, plus the
 * text field widgets used in them. Each show function fills a dialog from the controller's current
 * state, and pushDialog then adds the closing button and hands it to the navigator as a route.
 * Text lives in TextController objects shared with the controller, and bindInput ties an input to
 * such a text, so an edit takes effect as it is typed and closing a dialog saves nothing further.
 * Callbacks reach the controller and the texts through QPointer and do nothing once the target is
 * gone.
 */
#include "pages/settings_dialogs.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "config/foundation/color_scheme.h"
#include "config/foundation/navigator.h"
#include "config/foundation/theme.h"
#include "dialogs/dialog_frames.h"
#include "gen/locale_settings.h"
#include "pages/settings_tab_controller.h"
#include "util/platform_helpers.h"
#include "widget/controls.h"

namespace bryndle {
namespace {

// Pushes `dialog` as a route named `name` and closes it with its "Close" action.
ScreenRoute* pushDialog(Navigator& navigator, const LocaleSettings& texts, const QString& name,
                        AlertDialog* dialog) {
  // The object name and the route name are the same string, so the dialog can be found by either.
  // The returned route lets a caller pop this dialog later.
  dialog->setObjectName(name);
  QPushButton* close =
      dialog->addAction(texts.translations().general().close(), QStringLiteral("closeButton"));
  QObject::connect(close, &QPushButton::clicked, dialog, &QDialog::accept);
  return navigator.push(std::make_unique<ScreenRoute>(name, RouteKind::dialog, dialog));
}

// The icon gets one fixed colour here, picked from the enabled flag, so a button that changed
// state later would also need a new icon.
QPushButton* serverButton(const QString& text, const QString& objectName, MaterialIcon icon,
                          bool enabled) {
  QPushButton* button = makeDialogButton(text, objectName, ButtonKind::filled);
  const ColorScheme& scheme = appColorScheme();
  button->setIcon(materialIcon(icon, enabled ? scheme.onPrimary : scheme.onSurfaceVariant, 18));
  button->setEnabled(enabled);
  return button;
}

// The orange box above the port input.
QWidget* portWarning(const QString& text) {
  auto* box = new QFrame;
  box->setObjectName(QStringLiteral("portWarning"));
  box->setAttribute(Qt::WA_StyledBackground);
  QColor fill(kWarningOrange);
  fill.setAlphaF(0.16);
  // The fill is written as HexArgb because the default name() form leaves out the alpha and would
  // give a solid box. The "#portWarning" selector keeps the border and fill off the icon and label
  // inside.
  box->setStyleSheet(
      QStringLiteral(
          "#portWarning { background-color: %1; border: 1px solid %2; border-radius: 8px; }")
          .arg(fill.name(QColor::HexArgb), QColor(kWarningOrange).name()));
  auto* layout = new QHBoxLayout(box);
  layout->setContentsMargins(12, 10, 12, 10);
  layout->setSpacing(10);
  auto* icon = new IconLabel(MaterialIcon::warning, 22, box);
  icon->setColor(QColor(kWarningOrange));
  layout->addWidget(icon, 0, Qt::AlignTop);
  auto* label = new QLabel(text, box);
  label->setObjectName(QStringLiteral("portWarningText"));
  label->setTextFormat(Qt::PlainText);
  label->setWordWrap(true);
  // A dialog does not give a wrapped label the height of its lines: reserve them.
  constexpr int kTextWidth = 260;
  label->setMinimumWidth(kTextWidth);
  // The height is measured by wrapping the text at 260 pixels, the narrowest the label can be; a
  // wider label needs no more lines, so the reserve still suffices. The 1000 is just room for the
  // layout and not the resulting height.
  label->setMinimumHeight(label->fontMetrics()
                              .boundingRect(QRect(0, 0, kTextWidth, 1000), Qt::TextWordWrap, text)
                              .height());
  layout->addWidget(label, 1);
  return box;
}

}  // namespace

// textEdited fires for typing but not for setText, so a change made by the program never reaches
// onChanged. When the user types "80", the text is set first, then onChanged("80") runs and can
// already read the new value from the text. Both connections end with the input, and the QPointer
// covers a text destroyed before it.
void bindInput(QLineEdit* input, TextController& text, std::function<void(QString)> onChanged) {
  input->setText(text.text());
  QPointer<TextController> bound(&text);
  QObject::connect(input, &QLineEdit::textEdited, input, [bound, onChanged](const QString& typed) {
    if (bound) bound->setText(typed);
    if (onChanged) onChanged(typed);
  });
  QObject::connect(&text, &TextController::textChanged, input, [input](const QString& changed) {
    // Typing comes back here through the text with the value the input already holds. Setting it
    // again would move the cursor to the end, which would disturb an edit in the middle of a word.
    if (input->text() != changed) input->setText(changed);
  });
}

// The texts are kept as a plain reference and must outlive the button, while the navigator and the
// text are tracked by QPointer and may go first.
TextFieldWithActions::TextFieldWithActions(Navigator& navigator, const LocaleSettings& texts,
                                           QString name, TextController& text,
                                           std::vector<TextFieldAction> actions,
                                           std::function<void(QString)> onChanged, QWidget* parent)
    : QPushButton(parent),
      navigator_(&navigator),
      texts_(texts),
      name_(std::move(name)),
      text_(&text),
      actions_(std::move(actions)),
      onChanged_(std::move(onChanged)) {
  // Inside a dialog, a push button is an auto-default one, which Enter could press from another
  // widget; this turns that off.
  setAutoDefault(false);
  setCursor(Qt::PointingHandCursor);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAccessibleName(name_);
  connect(this, &QPushButton::clicked, this, &TextFieldWithActions::openInput);
  // The button's own text follows the field (for accessibility and lookups); "&" is doubled
  // so that no character becomes a shortcut. The field is drawn from the text itself.
  const auto follow = [this](const QString& current) {
    // With this, "R&D" is stored as "R&&D". The copy is needed because replace() changes the
    // string in place.
    setText(QString(current).replace(QLatin1Char('&'), QStringLiteral("&&")));
    update();
  };
  follow(text.text());
  connect(&text, &TextController::textChanged, this, follow);
}

// The height is the font height plus 20, but at least 40: a font of 17 pixels gives 40, one of 24
// gives 44. The vertical policy is Fixed, so layouts keep exactly this height, while the width of
// 200 may grow.
QSize TextFieldWithActions::sizeHint() const {
  return QSize(200, std::max(40, fontMetrics().height() + 20));
}

// Replaces the push button's own painting completely, so the pressed, hover and focus looks have
// to be made here. Pressed is tested first and wins over the weaker hover and focus tint.
void TextFieldWithActions::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const ColorScheme& scheme = appColorScheme();
  QPainterPath path;
  path.addRoundedRect(QRectF(rect()), kInputRadius, kInputRadius);
  QColor fill = scheme.secondaryContainer;
  if (isDown())
    fill = mixColors(fill, scheme.onSecondaryContainer, 0.12);
  else if (underMouse() || hasFocus())
    fill = mixColors(fill, scheme.onSecondaryContainer, 0.06);
  painter.fillPath(path, fill);
  painter.setPen(scheme.onSecondaryContainer);
  // The inset of 10 pixels on each side also limits the text: a button 320 wide elides at 300.
  const QRect textRect = rect().adjusted(10, 0, -10, 0);
  const QString shown = text_ ? text_->text() : QString();
  // Drawn as plain text on one line: an alias is never markup.
  painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                   fontMetrics().elidedText(shown, Qt::ElideRight, textRect.width()));
}

void TextFieldWithActions::openInput() {
  if (!navigator_ || !text_) return;
  auto* dialog = new AlertDialog(name_);
  dialog->setObjectName(QStringLiteral("textFieldInputDialog"));
  if (!actions_.empty()) {
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    for (const TextFieldAction& action : actions_) {
      auto* button = new CustomIconButton(action.icon, dialog);
      button->setObjectName(action.objectName);
      button->setToolTip(action.tooltip.toHtmlEscaped());
      button->setAccessibleName(action.tooltip);
      // Pressing an action leaves the dialog open; if it changes the bound text, the input shows
      // that through bindInput. The connection keeps its own copy of the callback, which must not
      // be empty, since calling an empty std::function throws.
      connect(button, &QToolButton::clicked, dialog, action.pressed);
      row->addWidget(button);
    }
    row->addStretch(1);
    dialog->contentLayout()->addLayout(row);
  }
  auto* input = new QLineEdit(dialog);
  input->setObjectName(QStringLiteral("textFieldInput"));
  input->setAlignment(Qt::AlignCenter);
  // onChanged_ is copied and not moved, because the button can open this dialog many times.
  bindInput(input, *text_, onChanged_);
  dialog->contentLayout()->addWidget(input);
  QPushButton* confirm =
      dialog->addAction(texts_.translations().general().confirm(), QStringLiteral("confirmButton"));
  connect(confirm, &QPushButton::clicked, dialog, &QDialog::accept);
  connect(input, &QLineEdit::returnPressed, dialog, &QDialog::accept);
  input->setFocus();
  navigator_->push(std::make_unique<ScreenRoute>(QStringLiteral("textFieldInputDialog"),
                                                 RouteKind::dialog, dialog));
}

// Exactly one of button_ and input_ is set, and the other stays null, so callers must check
// input() before using it. On a TV the name and callback are moved into the button, and the early
// return keeps the code below from reading them afterwards.
TextFieldTv::TextFieldTv(Navigator& navigator, const LocaleSettings& texts, QString name,
                         TextController& text, std::function<void(QString)> onChanged, bool tv,
                         QWidget* parent)
    : QWidget(parent) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (tv) {
    button_ = new TextFieldWithActions(navigator, texts, std::move(name), text, {},
                                       std::move(onChanged), this);
    layout->addWidget(button_);
    return;
  }
  input_ = new QLineEdit(this);
  input_->setAlignment(Qt::AlignCenter);
  input_->setAccessibleName(name);
  bindInput(input_, text, std::move(onChanged));
  layout->addWidget(input_);
}

void showServerControlDialog(Navigator& navigator, const LocaleSettings& texts,
                             SettingsTabController& controller, QPointer<QWidget> screen) {
  const Translations t = texts.translations();
  const auto network = t.settingsTab().network();
  // The dialog shows the state of the moment it opened and does not follow later changes.
  const bool running = controller.state().serverState.has_value();
  auto* dialog = new AlertDialog(network.serverControl());
  QLabel* status =
      dialog->addText(network.status(running ? network.online() : t.general().offline()));
  status->setObjectName(QStringLiteral("serverStatus"));
  auto* row = new QHBoxLayout;
  row->setSpacing(10);
  // While the server runs, the row offers restart and an enabled stop; otherwise it offers start
  // and a disabled stop.
  QPushButton* first = running
                           ? serverButton(network.restart(), QStringLiteral("restartServerButton"),
                                          MaterialIcon::refresh, true)
                           : serverButton(network.start(), QStringLiteral("startServerButton"),
                                          MaterialIcon::playArrow, true);
  QPushButton* stop =
      serverButton(network.stop(), QStringLiteral("stopServerButton"), MaterialIcon::stop, running);
  row->addWidget(first);
  row->addWidget(stop);
  row->addStretch(1);
  dialog->contentLayout()->addSpacing(6);
  dialog->contentLayout()->addLayout(row);
  ScreenRoute* route = pushDialog(navigator, texts, QStringLiteral("serverControlDialog"), dialog);

  QPointer<ScreenRoute> guarded(route);
  QPointer<SettingsTabController> target(&controller);
  // A press closes the dialog at once; the operation goes on without it.
  auto closeThen = [navigator = &navigator, guarded,
                    target](std::function<void(SettingsTabController&)> operation) {
    // The route is popped before the operation starts, and only if it still exists. The navigator
    // is captured as a raw pointer, so it must outlive the dialog.
    if (guarded) navigator->pop(guarded);
    if (target) operation(*target);
  };
  QObject::connect(first, &QPushButton::clicked, dialog, [closeThen, running, screen] {
    closeThen([running, screen](SettingsTabController& c) {
      // Uses the captured flag rather than the current state, so the press does what the button's
      // label says. The result is dropped, so nothing here waits for the operation.
      if (running) {
        static_cast<void>(c.onTapRestartServer(screen));
      } else {
        static_cast<void>(c.onTapStartServer(screen));
      }
    });
  });
  QObject::connect(stop, &QPushButton::clicked, dialog, [closeThen] {
    closeThen([](SettingsTabController& c) { static_cast<void>(c.onTapStopServer()); });
  });
}

void showAliasDialog(Navigator& navigator, const LocaleSettings& texts,
                     SettingsTabController& controller, QPointer<QWidget> screen) {
  const auto network = texts.translations().settingsTab().network();
  auto* dialog = new AlertDialog(network.setAlias());
  QPointer<SettingsTabController> target(&controller);
  std::vector<TextFieldAction> actions{
      {MaterialIcon::casino, network.generateRandom(), QStringLiteral("generateRandomButton"),
       [target, screen] {
         if (target) static_cast<void>(target->onGenerateRandomAlias(screen));
       }},
      {MaterialIcon::desktopWindows, network.useSystemName(), QStringLiteral("useSystemNameButton"),
       [target, screen] {
         if (target) static_cast<void>(target->onUseSystemName(screen));
       }},
  };
  // The alias text is dereferenced here and must exist when the dialog opens. Pressing the field
  // puts a second dialog with the input and both actions on top of this one, and every edit there
  // goes to onAliasChanged.
  auto* field = new TextFieldWithActions(
      navigator, texts, network.deviceAlias(), *controller.state().aliasController,
      std::move(actions),
      [target, screen](QString alias) {
        if (target) static_cast<void>(target->onAliasChanged(screen, alias));
      },
      dialog);
  field->setObjectName(QStringLiteral("aliasField"));
  dialog->contentLayout()->addWidget(field);
  dialog->setMinimumWidth(320);
  pushDialog(navigator, texts, QStringLiteral("aliasDialog"), dialog);
}

void showPortDialog(Navigator& navigator, const LocaleSettings& texts,
                    SettingsTabController& controller, QPointer<QWidget> screen) {
  const Translations t = texts.translations();
  const auto network = t.settingsTab().network();
  auto* dialog = new AlertDialog(network.setPort());
  dialog->contentLayout()->addWidget(portWarning(network.portWarning()));
  QPointer<SettingsTabController> target(&controller);
  // The callback runs on each edit, so typing 8080 reports "8", "80", "808" and "8080" in turn.
  auto* field = new TextFieldTv(
      navigator, texts, network.port(), *controller.state().portController,
      [target, screen](QString text) {
        // A text that is no whole number stays in the field and is not stored.
        if (target) static_cast<void>(target->onPortChanged(screen, text));
      },
      checkIfTv(), dialog);
  field->setObjectName(QStringLiteral("portField"));
  // On a TV there is no input, and focus is set later by the dialog that the button opens.
  // Elsewhere the field already has the dialog as parent, so the focus asked for now is taken when
  // the dialog is shown.
  if (field->input()) {
    field->input()->setObjectName(QStringLiteral("portInput"));
    field->input()->setFocus();
  }
  dialog->contentLayout()->addSpacing(4);
  dialog->contentLayout()->addWidget(field);
  dialog->setMinimumWidth(320);
  pushDialog(navigator, texts, QStringLiteral("portDialog"), dialog);
}

}  // namespace bryndle
