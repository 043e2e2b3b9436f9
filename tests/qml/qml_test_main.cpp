// The QML tests (tst_*.qml beside this file): each file gets its own engine, which gets a fresh
// environment of fakes as the context property `env`.
#include <QQmlContext>
#include <QQmlEngine>

#include <QtQml/qqmlextensionplugin.h>
#include <QtQuickTest/quicktest.h>

#include "src/app/presentation/desktop_app.hpp"
#include "src/app/presentation/desktop_application.hpp"
#include "tests/qml/test_environment_bridge.hpp"

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

class Setup : public QObject {
    Q_OBJECT

  public slots:
    void qmlEngineAvailable(QQmlEngine* engine) {
        engine->addImportPath(QStringLiteral("qrc:/"));
        engine->rootContext()->setContextProperty(QStringLiteral("env"),
                                                  new quorvel::test::TestEnvironmentBridge(engine));
    }
};

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    quorvel::DesktopApplication application(argc, argv);
    quorvel::DesktopApp::prepareApplication(application);
    Setup setup;
    return quick_test_main_with_setup(argc, argv, "quorvel_qml", QUICK_TEST_SOURCE_DIR, &setup);
}

#include "qml_test_main.moc"
