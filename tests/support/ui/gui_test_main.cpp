// The entry of the window's test programs: GoogleTest first (it takes its options out of argv), then the
// application object of the window, offscreen unless a platform is given.
#include <QtQml/qqmlextensionplugin.h>
#include <gtest/gtest.h>

#include "src/app/presentation/desktop_app.hpp"
#include "src/app/presentation/desktop_application.hpp"

Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

#if defined(__SANITIZE_ADDRESS__)
// The leak checker takes whole stacks here (Qt's libraries have no frame pointers): the suppressions of the
// test programs name frames of Qt Quick that lie deep in them.
extern "C" const char* __lsan_default_options() {  // NOLINT(bugprone-reserved-identifier)
    return "fast_unwind_on_malloc=0";
}
#endif

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    quorvel::DesktopApplication application(argc, argv);
    quorvel::DesktopApp::prepareApplication(application);
    return RUN_ALL_TESTS();
}
