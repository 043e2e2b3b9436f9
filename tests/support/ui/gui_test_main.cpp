// The entry of the window's test programs: GoogleTest first (it takes its options out of argv), then the
// application object of the window, offscreen unless a platform is given.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include "src/app/presentation/desktop_app.hpp"
#include "src/app/presentation/desktop_application.hpp"

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    quorvel::DesktopApplication application(argc, argv);
    quorvel::DesktopApp::prepareApplication(application);
    return RUN_ALL_TESTS();
}
