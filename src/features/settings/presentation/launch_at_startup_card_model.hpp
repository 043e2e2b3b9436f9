#pragma once

#include <QObject>
#include <optional>

#include <QtQml/qqmlregistration.h>

#include "src/core/di/presentation/services_model.hpp"

namespace quorvel {

// The launch-at-login card: shows whether the application starts when the user logs in, and switches it.
// States: loading (the first read; switch off and disabled), ready, changing (switch disabled, showing the
// previous value). The registration is read and changed on the work pool. After a change the card shows
// the value asked for, or its opposite when the change failed (with the failure on the error colour); it
// does not read the registration again. A failure of the first read goes to the unhandled-error handler
// and leaves the card loading.
class LaunchAtStartupCardModel : public ServicesModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool isEnabled READ isEnabled NOTIFY isEnabledChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)

  public:
    using ServicesModel::ServicesModel;

    // Off until the registration was read.
    [[nodiscard]] bool isEnabled() const { return _isEnabled.value_or(false); }
    [[nodiscard]] bool isLoading() const { return _isLoading; }

    // The user switched launch at login to value (ignored while loading or changing).
    Q_INVOKABLE void toggle(bool value);

  signals:
    void isEnabledChanged();
    void isLoadingChanged();

  protected:
    void _start() override { _loadEnabled(); }

  private:
    void _loadEnabled();
    void _setState(std::optional<bool> isEnabled, bool isLoading);

    std::optional<bool> _isEnabled;
    bool _isLoading{true};
};

}  // namespace quorvel
