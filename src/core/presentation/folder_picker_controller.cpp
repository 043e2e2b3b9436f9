/*
 * Asks the window for a folder under a request number, then gives the waiting callback either a
 * local path in the system's own separators or nothing.
 */
#include "src/core/presentation/folder_picker_controller.hpp"

#include <QDir>

namespace quorvel {

void FolderPickerController::pickFolder(QObject* context,
                                        std::function<void(std::optional<QString>)> onPicked) {
    const int id = _pending.add(context, std::move(onPicked));
    emit pickRequested(id);
}

void FolderPickerController::complete(int requestId, const QUrl& folder) {
    // A URL that is not a local file gives an empty path and so ends like a cancelled picker.
    const QString path = folder.isLocalFile() ? QDir::toNativeSeparators(folder.toLocalFile()) : QString();
    if (path.isEmpty()) {
        _pending.complete(requestId, std::nullopt);  // nothing usable was chosen
        return;
    }
    _pending.complete(requestId, path);
}

void FolderPickerController::cancel(int requestId) {
    _pending.complete(requestId, std::nullopt);
}

}  // namespace quorvel
