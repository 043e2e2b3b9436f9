#pragma once

#include <QObject>

#include <QtQml/qqmlregistration.h>

#include "src/core/di/presentation/app_services.hpp"

namespace quorvel {

// The base of the models of pages and cards: the QML declares the model inside its page or card, so the
// model lives exactly as long as what it backs, and hands it the application's services
// (`services: root.services`). The model starts (reads its state, subscribes) once its services are set;
// they are set once.
class ServicesModel : public QObject {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(quorvel::AppServices* services READ services WRITE setServices NOTIFY servicesChanged)

  public:
    using QObject::QObject;

    [[nodiscard]] AppServices* services() const { return _services; }
    void setServices(AppServices* services);

  signals:
    void servicesChanged();

  protected:
    // Called once, when the services are first set.
    virtual void _start() = 0;

    [[nodiscard]] const AppServices::Dependencies& _dependencies() const { return _services->dependencies(); }

  private:
    AppServices* _services{nullptr};
};

}  // namespace quorvel
