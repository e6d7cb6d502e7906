#pragma once

#include <QPointer>
#include <QString>

#include <optional>

#include <qcoro/qcorotask.h>

#include "config/foundation/screen_route.h"

namespace bryndle {

struct AppContext;

// Small fixed-text dialogs, each pushed on the context's navigator as a route and opened
// there with open(). A dialog that answers resolves an answer channel from its buttons; the
// channel closes when the route ends, so a dialog that the user dismissed, or that the
// application removed, answers nothing.
//
// Route names (and the dialogs' object names): "errorDialog", "noPermissionDialog",
// "loadingDialog", "noFilesDialog", "cancelSessionDialog", "encryptionDisabledNotice",
// "cannotOpenFileDialog".

// "Error" with the message, which can be selected for copying, and "Close".
void showErrorDialog(AppContext& context, const QString& message);

// "No permission": the pickers, when picking failed for another reason than a cancel;
// finishes when it closed.
QCoro::Task<> showNoPermissionDialog(AppContext& context);

// A centred busy indicator over the page. Neither the user's pop nor a press beside it
// closes it: the opener removes it with `context.navigator->pop(route)` (a no-op once gone).
QPointer<ScreenRoute> showLoadingDialog(AppContext& context);

// "No files selected", a bottom sheet whose "Close" closes every page above the home page;
// finishes when it closed.
QCoro::Task<> showNoFilesDialog(AppContext& context);

// "Cancel files transfer", a bottom sheet: "Continue" answers false, "Cancel" true, a sheet
// closed without a button nothing. `opened`, when given, receives the sheet's route as it is
// pushed, so that the caller can take the sheet away when the question no longer stands.
QCoro::Task<std::optional<bool>> showCancelSessionDialog(AppContext& context,
                                                         QPointer<ScreenRoute>* opened = nullptr);

// "Encryption disabled" and "Cannot open file": an alert dialog on desktops, a bottom sheet
// whose "Close" closes every page above the home page elsewhere. Each finishes when it closes.
QCoro::Task<> openEncryptionDisabledNotice(AppContext& context);
QCoro::Task<> openCannotOpenFileDialog(AppContext& context, QString path);

}  // namespace bryndle
