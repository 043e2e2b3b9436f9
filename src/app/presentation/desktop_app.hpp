#pragma once

#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <functional>
#include <memory>
#include <thread>

#include "src/app/presentation/desktop_application.hpp"
#include "src/app/startup_sequence.hpp"
#include "src/core/async/thread_per_task.hpp"
#include "src/core/di/injection_container.hpp"
#include "src/core/di/presentation/app_services.hpp"
#include "src/core/platform/inetwork_interfaces.hpp"
#include "src/core/presentation/iclipboard.hpp"

namespace quorvel {

// The program with its window: the start-up in its order (services, error hooks, update and launch-at-login
// set-ups, the window, its configuration, the automatic start of the server), then the window until it is
// closed. Owns everything it starts; the QML engine and the models go before the services.
class DesktopApp {
  public:
    using ContainerFactory = std::function<std::unique_ptr<InjectionContainer>()>;

    // The steps that tests replace; the others (and these when empty) are the real ones.
    struct Overrides {
        std::function<void()> setupAutoUpdater;
        std::function<void()> setupLaunchAtStartup;
        std::chrono::milliseconds autoStartDelay{std::chrono::seconds(15)};
    };

    DesktopApp(DesktopApplication& application, ContainerFactory makeContainer,
               std::unique_ptr<INetworkInterfaces> networkInterfaces, std::unique_ptr<IClipboard> clipboard,
               Overrides overrides);
    ~DesktopApp();

    DesktopApp(const DesktopApp&) = delete;
    DesktopApp& operator=(const DesktopApp&) = delete;

    // Runs the start-up; false when it failed before the window could be shown (logged).
    bool start();

    // What the start-up built; null when it did not get that far.
    [[nodiscard]] InjectionContainer* container() const { return _container.get(); }
    [[nodiscard]] QQuickWindow* window() const { return _window; }
    [[nodiscard]] QQmlApplicationEngine* engine() const { return _engine.get(); }

    // Loads the French texts of Qt's own dialogs, and the icon font; before any window is built.
    static void prepareApplication(QGuiApplication& application);

    // The program's entry with a window: returns the exit code once the window is closed.
    static int run(int& argc, char** argv, ContainerFactory makeContainer);

  private:
    void _installErrorHooks();
    void _startUserInterface();
    void _configureDesktopWindow();

    DesktopApplication& _application;
    ContainerFactory _makeContainer;
    Overrides _overrides;
    std::unique_ptr<INetworkInterfaces> _networkInterfaces;
    std::unique_ptr<IClipboard> _clipboard;
    bool _hooksInstalled{false};

    // In build order; destroyed in reverse: the automatic start, the window, the services last.
    std::unique_ptr<InjectionContainer> _container;
    std::unique_ptr<ThreadPerTask> _ownThreadTasks;
    std::unique_ptr<AppServices> _services;
    std::unique_ptr<QQmlApplicationEngine> _engine;
    QQuickWindow* _window{nullptr};
    std::jthread _autoStart;
};

}  // namespace quorvel
