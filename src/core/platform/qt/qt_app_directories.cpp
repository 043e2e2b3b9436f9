/*
 * Asks QStandardPaths for the writable application data folder and returns it as a path, without
 * creating it.
 */
#include "src/core/platform/qt/qt_app_directories.hpp"

#include <QStandardPaths>

namespace quorvel {

std::filesystem::path QtAppDirectories::applicationSupportDirectory() const {
    return std::filesystem::path(
        QStandardPaths::writableLocation(QStandardPaths::AppDataLocation).toStdString());
}

}  // namespace quorvel
