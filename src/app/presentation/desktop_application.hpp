#pragma once

#include <QGuiApplication>
#include <exception>
#include <functional>

namespace quorvel {

// The application object of the window. A failure that escapes an event handler is caught at the event
// dispatch and handed to the dispatcher error handler (which logs "Dispatcher error"); the event then
// counts as handled and the program goes on.
class DesktopApplication : public QGuiApplication {
    Q_OBJECT

  public:
    using DispatcherErrorHandler = std::function<void(const std::exception_ptr&)>;

    DesktopApplication(int& argc, char** argv) : QGuiApplication(argc, argv) {}

    void setDispatcherErrorHandler(DispatcherErrorHandler handler) {
        _dispatcherErrorHandler = std::move(handler);
    }

    bool notify(QObject* receiver, QEvent* event) override;

  private:
    DispatcherErrorHandler _dispatcherErrorHandler;
};

}  // namespace quorvel
