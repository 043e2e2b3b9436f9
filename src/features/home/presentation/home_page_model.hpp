#pragma once

#include <QObject>
#include <cstdint>

#include <QtQml/qqmlregistration.h>

#include "src/core/di/presentation/services_model.hpp"

namespace quorvel {

// The home page: the no-source-folder view while no source folder is stored, the server status card once
// one is (any stored text, even the empty one, counts). The stored path is read when the page is created
// and again each time the page comes back from the settings page, however that page was opened.
class HomePageModel : public ServicesModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasSourceFolder READ hasSourceFolder NOTIFY hasSourceFolderChanged)

  public:
    using ServicesModel::ServicesModel;

    // False until the first read has completed.
    [[nodiscard]] bool hasSourceFolder() const { return _hasSourceFolder; }

    // Reads the stored path off the GUI thread; the page follows once the read completes. A failed read
    // goes to the unhandled-error handler and the page keeps its view. When reads overlap, the last one
    // asked for decides.
    Q_INVOKABLE void loadSourceFolder();

  signals:
    void hasSourceFolderChanged();

  protected:
    void _start() override { loadSourceFolder(); }

  private:
    void _setHasSourceFolder(bool value);

    bool _hasSourceFolder{false};
    std::uint64_t _lastLoad{0};
};

}  // namespace quorvel
