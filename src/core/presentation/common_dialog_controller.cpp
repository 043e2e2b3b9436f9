/*
 * Turns each dialog request into a numbered pending callback and a signal carrying that number,
 * which complete() later uses to find the callback.
 */
#include "src/core/presentation/common_dialog_controller.hpp"

namespace quorvel {

void CommonDialogController::showConfirmationDialog(QObject* context, const QString& title,
                                                    const QString& message, const QString& confirmActionText,
                                                    std::function<void(bool)> onClosed,
                                                    const QString& dismissiveActionText) {
    // Registered before the signal goes out, so a receiver that answers at once already finds the
    // request.
    const int id = _pending.add(context, std::move(onClosed));
    emit confirmationRequested(id, title, message, confirmActionText, dismissiveActionText);
}

void CommonDialogController::showInfoDialog(QObject* context, const QString& title, const QString& message,
                                            std::function<void()> onClosed) {
    // The pending callbacks take a bool, which an information dialog has no use for. The wrapper
    // itself is never empty, so the empty default has to be tested here.
    const int id = _pending.add(context, [onClosed = std::move(onClosed)](bool) {
        if (onClosed) {
            onClosed();
        }
    });
    emit infoRequested(id, title, message);
}

void CommonDialogController::complete(int requestId, bool confirmed) {
    _pending.complete(requestId, confirmed);
}

}  // namespace quorvel
