/*
 * Keeps the first non-null services and notifies bindings before the model starts; later calls
 * change nothing.
 */
#include "src/core/di/presentation/services_model.hpp"

namespace quorvel {

void ServicesModel::setServices(AppServices* services) {
    if (_services != nullptr || services == nullptr) {
        return;  // set once
    }
    _services = services;
    emit servicesChanged();
    _start();
}

}  // namespace quorvel
