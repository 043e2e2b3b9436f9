#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <optional>

#include <QtQml/qqmlregistration.h>

#include "src/core/di/presentation/services_model.hpp"

namespace quorvel {

// The source folder card: shows the folder under which every user, patient and photo is kept, and lets the
// user choose it (the system's folder picker), copy its path and clear it (after a confirmation; clearing
// forgets the setting only, nothing on disk is touched). The setting is read and written on the work pool.
// A folder refused while something of this process serves or maintains the current one (another process
// holds the new folder) shows why for 5 seconds on the error colour, and the setting stays. Other failures
// of the picker, the storing or the clearing go to the unhandled-error handler; the card keeps its state.
class SourceFolderCardModel : public ServicesModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasSourceFolder READ hasSourceFolder NOTIFY sourceFolderPathChanged)
    Q_PROPERTY(QString sourceFolderPath READ sourceFolderPath NOTIFY sourceFolderPathChanged)
    Q_PROPERTY(QString selectButtonText READ selectButtonText NOTIFY sourceFolderPathChanged)

  public:
    using ServicesModel::ServicesModel;

    [[nodiscard]] bool hasSourceFolder() const { return _sourceFolderPath.has_value(); }
    [[nodiscard]] QString sourceFolderPath() const { return _sourceFolderPath.value_or(QString()); }
    // "Sélectionner un dossier" without a folder, "Changer de dossier" with one.
    [[nodiscard]] QString selectButtonText() const;

    // The folder's own name, as the snack bar shows it: the last component of the path, with "/" or "\"
    // as separators and trailing separators ignored ("D:\Photos\Cabinet" gives "Cabinet").
    [[nodiscard]] static QString folderName(const QString& path);

    Q_INVOKABLE void selectFolder();
    Q_INVOKABLE void clearFolder();
    Q_INVOKABLE void copyPathToClipboard();

  signals:
    void sourceFolderPathChanged();

  protected:
    void _start() override { _loadSourceFolder(); }

  private:
    void _loadSourceFolder();
    void _setSourceFolderPath(std::optional<QString> path);

    std::optional<QString> _sourceFolderPath;
    std::uint64_t _revision{0};  // counts the changes made from the card
};

}  // namespace quorvel
