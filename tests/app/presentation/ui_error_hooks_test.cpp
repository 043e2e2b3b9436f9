/*
 * Checks that failures in the user interface reach the log: Qt's own warnings, QML binding errors
 * and exceptions thrown by event handlers. The fixture routes Qt's messages to a fake log, and
 * each of its tests provokes a failure and reads the entries back. The last test works without the
 * fixture, on the running application object, and sets and clears the handler itself.
 */
#include "src/app/presentation/ui_error_hooks.hpp"

#include <QCoreApplication>
#include <QEvent>
#include <QQmlComponent>
#include <QQmlEngine>

#include <gtest/gtest.h>

#include "src/app/presentation/desktop_application.hpp"
#include "tests/support/fake_log_repository.hpp"
#include "tests/support/ui/ui_test_environment.hpp"

namespace quorvel::test {
namespace {

// The destructor's body runs before the members are destroyed, so the hook is gone while the log
// it writes to still exists.
class UiErrorHooksTest : public ::testing::Test {
  protected:
    UiErrorHooksTest() { installUiToolkitErrorHook(log); }
    ~UiErrorHooksTest() override { uninstallUiToolkitErrorHook(); }

    FakeLogRepository log;
};

TEST_F(UiErrorHooksTest, QtWarningsAndCriticalsAreLoggedWithTheFixedMessage) {
    qWarning("binding loop on width");
    qCritical("texture upload failed");
    qDebug("a debug line");
    qInfo("an info line");
    const auto entries = log.entries();
    // Four messages give two entries: the debug and info lines must be left out.
    ASSERT_EQ(entries.size(), 2U);
    EXPECT_EQ(entries[0].level, FakeLogRepository::Level::exception);
    EXPECT_EQ(entries[0].message, uiToolkitErrorMessage);
    EXPECT_EQ(entries[0].errorText, "binding loop on width");
    EXPECT_EQ(entries[1].errorText, "texture upload failed");
}

TEST_F(UiErrorHooksTest, AfterUninstallingNothingMoreIsLogged) {
    uninstallUiToolkitErrorHook();
    qWarning("after the window");
    EXPECT_TRUE(log.entries().empty());
    // Puts the hook back so that the fixture's destructor has one to remove.
    installUiToolkitErrorHook(log);
}

TEST_F(UiErrorHooksTest, QmlWarningsAreLoggedOnce) {
    uninstallUiToolkitErrorHook();  // only the engine's signal here
    installUiToolkitErrorHook(log);
    QQmlEngine engine;
    logQmlWarnings(engine, log);
    QQmlComponent component(&engine);
    component.setData("import QtQuick\nItem { width: undefinedName.width }", QUrl("qrc:/broken.qml"));
    std::unique_ptr<QObject> item(component.create());
    // A binding that fails to evaluate is only a warning in QML, so the item is still created.
    ASSERT_TRUE(item);
    ASSERT_TRUE(waitUntil([&] { return !log.entries().empty(); }));
    const auto entries = log.entries();
    // The message hook is installed too, so a size of 1 shows that one warning isn't logged by
    // both routes.
    ASSERT_EQ(entries.size(), 1U);
    EXPECT_EQ(entries[0].message, uiToolkitErrorMessage);
    EXPECT_NE(entries[0].errorText.find("undefinedName"), std::string::npos);
}

// An object whose event handler fails.
class FailingReceiver : public QObject {
  public:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::User) {
            throw std::runtime_error("handler failed");
        }
        return QObject::event(event);
    }
};

TEST(DispatcherErrorTest, AFailureInAnEventHandlerIsLoggedAndTheProgramGoesOn) {
    auto* application = qobject_cast<DesktopApplication*>(QCoreApplication::instance());
    ASSERT_NE(application, nullptr);
    FakeLogRepository log;
    application->setDispatcherErrorHandler(
        [&log](const std::exception_ptr& error) { log.logException("Dispatcher error", error); });
    FailingReceiver receiver;
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    // The second event shows that events are still dispatched after the first failure. postEvent
    // takes ownership of both.
    QCoreApplication::postEvent(&receiver, new QEvent(QEvent::User));
    ASSERT_TRUE(waitUntil([&] { return log.entries().size() == 2; }));
    EXPECT_EQ(log.entries()[0].message, "Dispatcher error");
    EXPECT_EQ(log.entries()[0].errorText, "handler failed");
    // The handler refers to the local log, and the application outlives this test.
    application->setDispatcherErrorHandler(nullptr);
}

}  // namespace
}  // namespace quorvel::test
