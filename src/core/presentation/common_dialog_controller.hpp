#pragma once

#include <QObject>
#include <QString>
#include <functional>

#include <QtQml/qqmlregistration.h>

#include "src/core/presentation/pending_requests.hpp"

namespace quorvel {

// The two dialogs that the settings cards share: a confirmation (a dismiss and a confirm button) and an
// information (one "OK" button). A model asks here; the window's CommonDialogs shows the dialog and calls
// complete() once it has closed. The answer reaches the caller on the GUI thread, and only while the
// caller's context object (its model) still exists. GUI thread only.
class CommonDialogController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application's services")

  public:
    static constexpr const char* defaultDismissiveActionText = "Annuler";

    using QObject::QObject;

    // onClosed receives true when the confirm button was pressed, false however else the dialog closed (the
    // dismiss button, a press outside it, Escape).
    void showConfirmationDialog(QObject* context, const QString& title, const QString& message,
                                const QString& confirmActionText, std::function<void(bool)> onClosed,
                                const QString& dismissiveActionText = defaultDismissiveActionText);

    // onClosed runs once the dialog has closed, however it was closed.
    void showInfoDialog(QObject* context, const QString& title, const QString& message,
                        std::function<void()> onClosed = {});

    // The window's answer to a request: confirmed is true only for the confirm button.
    Q_INVOKABLE void complete(int requestId, bool confirmed);

  signals:
    void confirmationRequested(int requestId, const QString& title, const QString& message,
                               const QString& confirmActionText, const QString& dismissiveActionText);
    void infoRequested(int requestId, const QString& title, const QString& message);

  private:
    PendingRequests<bool> _pending;
};

}  // namespace quorvel
