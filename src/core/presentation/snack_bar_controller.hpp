#pragma once

#include <QObject>
#include <QString>
#include <chrono>

#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The window's snack bars: short messages floating above the bottom of the window, one at a time (a new one
// replaces the one shown). Models ask for them here; the window's SnackBarHost shows them. GUI thread only.
class SnackBarController : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Provided by the application's services")

  public:
    // The colours: the default snack bar colours, the theme's primary colour (a confirmation), the theme's
    // error colour (a failure).
    enum class Style { Standard, Primary, Error };  // capitalised: QML reads them
    Q_ENUM(Style)

    static constexpr std::chrono::milliseconds defaultDuration{4000};

    using QObject::QObject;

    void show(const QString& text, Style style = Style::Standard,
              std::chrono::milliseconds duration = defaultDuration);

  signals:
    void requested(const QString& text, quorvel::SnackBarController::Style style, int durationMs);
};

}  // namespace quorvel
