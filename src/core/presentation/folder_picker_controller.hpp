#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <optional>

#include <QtQml/qqmlregistration.h>

#include "src/core/presentation/pending_requests.hpp"

namespace quorvel {

// The system's folder picker. A model asks here; the window's FolderPickerHost opens the picker (Qt Quick
// Dialogs' FolderDialog, with the system's default title) and answers with the chosen folder or nothing
// when the user cancelled. The answer reaches the caller on the GUI thread, and only while the caller's
// context object still exists. GUI thread only.
class FolderPickerController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application's services")

  public:
    using QObject::QObject;

    // onPicked receives the chosen folder's full local path, or nothing when the picker was cancelled.
    void pickFolder(QObject* context, std::function<void(std::optional<QString>)> onPicked);

    // The window's answers: the folder chosen (a file URL), or the picker cancelled.
    Q_INVOKABLE void complete(int requestId, const QUrl& folder);
    Q_INVOKABLE void cancel(int requestId);

  signals:
    void pickRequested(int requestId);

  private:
    PendingRequests<std::optional<QString>> _pending;
};

}  // namespace quorvel
