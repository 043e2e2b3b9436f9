/*
 * Stores text preferences through a QSettings object opened anew in each call, with one mutex
 * making the calls on an instance take turns. Keys and values are converted from UTF-8 on the way
 * in and back on the way out.
 */
#include "src/core/platform/qt/qsettings_preferences.hpp"

#include <QSettings>
#include <QString>

namespace quorvel {
namespace {

QString toQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

std::optional<std::string> QSettingsPreferences::getString(std::string_view key) const {
    std::lock_guard lock(_mutex);
    const QSettings settings;
    const QVariant value = settings.value(toQString(key));
    // Only a missing key gives nullopt; a stored empty text comes back as an empty string.
    if (!value.isValid()) {
        return std::nullopt;
    }
    return value.toString().toStdString();
}

void QSettingsPreferences::setString(std::string_view key, std::string_view value) {
    std::lock_guard lock(_mutex);
    QSettings settings;
    settings.setValue(toQString(key), toQString(value));
    settings.sync();
}

void QSettingsPreferences::remove(std::string_view key) {
    std::lock_guard lock(_mutex);
    QSettings settings;
    settings.remove(toQString(key));
    settings.sync();
}

}  // namespace quorvel
