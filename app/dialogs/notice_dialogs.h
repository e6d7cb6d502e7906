#pragma once

#include <QPointer>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "config/foundation/screen_route.h"
#include "dialogs/dialog_dependencies.h"

namespace bryndle {

// Small fixed-text dialogs, each pushed on the navigator as a route and opened
// there with open(). A dialog that answers resolves an answer channel from its buttons; the
// channel closes when the route ends, so a dialog that the user dismissed, or that the
// application removed, answers nothing.
//
// Route names (and the dialogs' object names): "errorDialog", "noPermissionDialog",
// "loadingDialog", "noFilesDialog", "cancelSessionDialog", "encryptionDisabledNotice",
// "cannotOpenFileDialog".

// "Error" with the message, which can be selected for copying, and "Close".
void showErrorDialog(DialogDependencies dialogs, const QString& message);

// "No permission": the pickers, when picking failed for another reason than a cancel;
// finishes when it closed.
QCoro::Task<> showNoPermissionDialog(DialogDependencies dialogs);

// A centred busy indicator over the page. Neither the user's pop nor a press beside it
// closes it: the opener removes it with `navigator->pop(route)` (a no-op once gone).
QPointer<ScreenRoute> showLoadingDialog(DialogDependencies dialogs);

// "No files selected", a bottom sheet whose "Close" closes every page above the home page;
// finishes when it closed.
QCoro::Task<> showNoFilesDialog(DialogDependencies dialogs);

// "Cancel files transfer", a bottom sheet: "Continue" answers false, "Cancel" true, a sheet
// closed without a button nothing. `opened`, when given, receives the sheet's route as it is
// pushed, so that the caller can take the sheet away when the question no longer stands.
QCoro::Task<std::optional<bool>> showCancelSessionDialog(DialogDependencies dialogs,
                                                         QPointer<ScreenRoute>* opened = nullptr);

// "Encryption disabled" and "Cannot open file": an alert dialog on desktops, a bottom sheet
// whose "Close" closes every page above the home page elsewhere. Each finishes when it closes.
QCoro::Task<> openEncryptionDisabledNotice(DialogDependencies dialogs);
QCoro::Task<> openCannotOpenFileDialog(DialogDependencies dialogs, QString path);

}  // namespace bryndle
