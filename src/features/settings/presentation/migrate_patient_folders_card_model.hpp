#pragma once

#include <QObject>
#include <QString>

#include <QtQml/qqmlregistration.h>

#include "src/core/di/presentation/services_model.hpp"

namespace quorvel {

// The patient folder renaming card: after a confirmation, gives every patient folder of every user the
// current name form ({names} patient_{id}) on the work pool's background lane, then reports the number of
// folders renamed (snack bar), or why nothing could be done (error box: no user folder, or the failure's
// text). The run goes on when the card is gone.
class MigratePatientFoldersCardModel : public ServicesModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool migrating READ migrating NOTIFY stateChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY stateChanged)

  public:
    using ServicesModel::ServicesModel;

    [[nodiscard]] bool migrating() const { return _isMigrating; }
    // Empty when none.
    [[nodiscard]] QString errorMessage() const { return _errorMessage; }

    Q_INVOKABLE void startMigration();

  signals:
    void stateChanged();

  protected:
    void _start() override {}

  private:
    void _setState(bool isMigrating, QString errorMessage);

    bool _isMigrating{false};
    bool _confirming{false};
    QString _errorMessage;
};

}  // namespace quorvel
