#include "src/app/presentation/desktop_application.hpp"

namespace quorvel {

bool DesktopApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QGuiApplication::notify(receiver, event);
    } catch (...) {
        if (_dispatcherErrorHandler) {
            try {
                _dispatcherErrorHandler(std::current_exception());
            } catch (...) {
                // The handler's own failure (the log cannot be written): nothing is left to tell.
            }
        }
        return true;
    }
}

}  // namespace quorvel
