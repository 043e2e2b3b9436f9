/*
 * Builds the window program step by step and takes it apart in reverse. The static run makes the
 * application object and a DesktopApp, whose start fills a set of callbacks for
 * runStartupSequence; the first callback builds the container on which later ones draw. The QML
 * engine receives the services as a raw pointer, so the engine has to go before the services, and
 * the container after both. Once start has succeeded, control stays in Qt's event loop until the
 * application quits.
 */
#include "src/app/presentation/desktop_app.hpp"

#include <QElapsedTimer>
#include <QFontDatabase>
#include <QLibraryInfo>
#include <QLocale>
#include <QQuickStyle>
#include <QScreen>
#include <QTranslator>
#include <cstdio>
#include <cstdlib>

#include "src/app/bootstrap.hpp"
#include "src/app/presentation/ui_error_hooks.hpp"
#include "src/core/errors/error_text.hpp"
#include "src/core/platform/qt/qt_network_interfaces.hpp"
#include "src/core/presentation/gui_clipboard.hpp"

namespace quorvel {
namespace {

// Used as both the opening and the minimum size, so the window can be enlarged but not made
// smaller.
constexpr int windowWidth = 640;
constexpr int windowHeight = 360;

// A service of the window's desktop integration, which the composition builds only over the window's
// facilities.
template <typename Service>
Service& desktopService(const std::unique_ptr<Service>& service, const char* name) {
    if (!service) {
        throw std::logic_error(std::string("The composition has no ") + name + " (a facility of the window)");
    }
    return *service;
}

}  // namespace

DesktopApp::DesktopApp(DesktopApplication& application, ContainerFactory makeContainer,
                       std::unique_ptr<INetworkInterfaces> networkInterfaces,
                       std::unique_ptr<IClipboard> clipboard, Overrides overrides)
    : _application(application)
    , _makeContainer(std::move(makeContainer))
    , _overrides(std::move(overrides))
    , _networkInterfaces(std::move(networkInterfaces))
    , _clipboard(std::move(clipboard)) {}

DesktopApp::~DesktopApp() {
    // The thread works with services of the container, so it ends before anything is freed. Left
    // to the jthread member, the join would come only after this body, with the engine and
    // services already gone. It is not joinable when the start-up never reached that step.
    if (_autoStart.joinable()) {
        _autoStart.request_stop();
        _autoStart.join();
    }
    // The window is a root object of the engine and dies with it, so the raw pointer is cleared
    // first.
    _window = nullptr;
    _engine.reset();  // the models end their subscriptions here
    _services.reset();
    // Follows the services, which were given this object's executor.
    _ownThreadTasks.reset();
    // Both hooks were given the container's log by reference and the application object outlives
    // this one, so they are removed while the log still exists.
    if (_hooksInstalled) {
        uninstallUiToolkitErrorHook();
        _application.setDispatcherErrorHandler(nullptr);
    }
    if (_container) {
        // Comes last so that lines logged during the teardown are written too; the container is
        // null when building it failed.
        _container->logRepository->flush();
    }
}

void DesktopApp::prepareApplication(QGuiApplication& application) {
    // The style has to be chosen before any QML that imports Qt Quick Controls is loaded.
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // Qt's own dialogs (the folder picker) speak French, like the rest of the window.
    auto* translator = new QTranslator(&application);
    // If no French catalogue is found, the translator is not installed and the dialogs keep their
    // default texts. The application object owns it either way.
    if (translator->load(QLocale(QLocale::French), QStringLiteral("qt"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QGuiApplication::installTranslator(translator);
    }
    QFontDatabase::addApplicationFont(QStringLiteral(":/Quorvel/fonts/MaterialIcons-Regular.ttf"));
}

bool DesktopApp::start() {
    StartupSteps steps;
    // The steps capture this rather than the container, which is still null while they are put
    // together; those that use it must run after this one.
    steps.initContainer = [this] {
        _container = _makeContainer();
    };
    steps.log = [this]() -> ILogRepository& {
        return *_container->logRepository;
    };
    steps.installErrorHooks = [this] {
        _installErrorHooks();
    };
    // An override replaces the set-up call only: _startUserInterface still takes both desktop
    // services from the container and throws when one is missing.
    steps.setupAutoUpdater = _overrides.setupAutoUpdater ? _overrides.setupAutoUpdater : [this] {
        setupAutoUpdater(desktopService(_container->autoUpdaterService, "update service"));
    };
    steps.setupLaunchAtStartup = _overrides.setupLaunchAtStartup ? _overrides.setupLaunchAtStartup : [this] {
        setupLaunchAtStartup(desktopService(_container->launchAtStartupService, "launch-at-login service"));
    };
    steps.startUserInterface = [this] {
        _startUserInterface();
    };
    steps.configureDesktopWindow = [this] {
        _configureDesktopWindow();
    };
    steps.setupAutoStartWebService = [this] {
        // Kept in a member so that the destructor can request a stop while the delay, 15 seconds
        // by default, is still running.
        _autoStart = setupAutoStartWebService(
            *_container->logRepository, *_container->autoStartWebServiceState,
            *_container->sourceFolderRepository, *_container->apiServerControl, _overrides.autoStartDelay);
    };
    return runStartupSequence(steps);
}

void DesktopApp::_installErrorHooks() {
    ILogRepository& log = *_container->logRepository;
    installUiToolkitErrorHook(log);
    _application.setDispatcherErrorHandler(
        [&log](const std::exception_ptr& error) { log.logException("Dispatcher error", error); });
    _hooksInstalled = true;
}

void DesktopApp::_startUserInterface() {
    InjectionContainer& c = *_container;
    _ownThreadTasks = std::make_unique<ThreadPerTask>();
    _services = std::make_unique<AppServices>(AppServices::Dependencies{
        *c.sourceFolderRepository, *c.apiServerControl, *c.autoStartWebServiceState, *c.versionService,
        *c.openLogsFolderUseCase, *c.openLatestLogFileUseCase, *_networkInterfaces, *_clipboard,
        c.workPool->executor(), c.workPool->executor(WorkPool::Lane::background), _ownThreadTasks->executor(),
        *c.regenerationService, *c.migratePatientFoldersUseCase,
        desktopService(c.autoUpdaterService, "update service"),
        desktopService(c.launchAtStartupService, "launch-at-login service")});

    _engine = std::make_unique<QQmlApplicationEngine>();
    _engine->addImportPath(QStringLiteral("qrc:/"));
    // Connected before the load, so that warnings raised by the load reach the log to which the
    // exception below points.
    logQmlWarnings(*_engine, *c.logRepository);
    // Has to precede load, which applies these properties as it creates the root object.
    _engine->setInitialProperties({{QStringLiteral("services"), QVariant::fromValue(_services.get())}});
    _engine->load(QUrl(QStringLiteral("qrc:/Quorvel/Main.qml")));
    const auto roots = _engine->rootObjects();
    // A failed load shows only as an empty list of roots; a root that is not a window makes the
    // cast null, and both cases throw below.
    _window = roots.isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(roots.first());
    if (_window == nullptr) {
        throw std::runtime_error("The window could not be built (see the UI toolkit errors above)");
    }
}

void DesktopApp::_configureDesktopWindow() {
    // The content is built: title, sizes, centre, then show; the first frame follows.
    _window->setTitle(QStringLiteral("Quorvel Serveur"));
    _window->setMinimumSize(QSize(windowWidth, windowHeight));
    _window->resize(windowWidth, windowHeight);
    if (QScreen* screen = _window->screen()) {
        const QRect available = screen->availableGeometry();
        // Adding the screen's origin keeps the window on its own screen: with an available area of
        // 1920 x 1040 starting at x = 1920, it goes to x = 1920 + 640 = 2560 and y = 340.
        _window->setPosition(available.x() + (available.width() - windowWidth) / 2,
                             available.y() + (available.height() - windowHeight) / 2);
    }
    _window->show();
}

int DesktopApp::run(int& argc, char** argv, ContainerFactory makeContainer) {
    QElapsedTimer sinceLaunch;
    sinceLaunch.start();
    DesktopApplication application(argc, argv);
    prepareApplication(application);
    // Declared after the application object and so destroyed before it, since the engine and the
    // window need a living QGuiApplication.
    DesktopApp app(application, std::move(makeContainer), std::make_unique<QtNetworkInterfaces>(),
                   std::make_unique<GuiClipboard>(), Overrides{});
    if (!app.start()) {
        // Without a window nobody could close the program: say why and end.
        std::fputs("The window could not be started; see the log for the error.\n", stderr);
        return 1;
    }
    // For bench/startup.sh: report when the first frame has been drawn, then quit.
    if (std::getenv("QUORVEL_QUIT_AFTER_FIRST_FRAME") != nullptr) {
        // Qt may emit frameSwapped on its render thread; the queued connection moves the call to
        // the application's thread and lets quit act inside the event loop. Single-shot limits the
        // report to the first frame.
        QObject::connect(
            app.window(), &QQuickWindow::frameSwapped, &application,
            [&sinceLaunch] {
                std::fprintf(stderr, "first frame after %lld ms\n",
                             static_cast<long long>(sinceLaunch.elapsed()));
                QCoreApplication::quit();
            },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    }
    return DesktopApplication::exec();
}

}  // namespace quorvel
