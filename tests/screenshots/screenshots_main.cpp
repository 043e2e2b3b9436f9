// Renders every state of the window that a user can see into PNG files, over the fakes of the UI tests:
//   quorvel_screenshots OUTPUT_DIR [NAME...]      only the named states when names are given
// Run it under Xvfb (./quorvel screenshots): the offscreen platform draws no Material backgrounds.
// The server of the running states listens on the product's port, 32768, so that the pairing QR code reads
// as a phone would read it: the port must be free (./quorvel screenshots runs the tool in a network
// namespace of its own when it can).
#include <QDir>
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cstdio>
#include <exception>
#include <functional>

#include <QtQml/qqmlextensionplugin.h>

#include "src/app/presentation/desktop_app.hpp"
#include "src/app/presentation/desktop_application.hpp"
#include "src/core/errors/plain_exception.hpp"
#include "src/core/services/source_folder_lock_errors.hpp"
#include "src/features/settings/presentation/regenerate_images_card_model.hpp"
#include "tests/support/fake_regeneration_service.hpp"
#include "tests/support/temp_dir.hpp"
#include "tests/support/ui/ui_test_environment.hpp"

// Each state goes through Screenshots::take(), which builds a new fake environment, lets one
// callback prepare it, loads the real QML window over it, lets a second callback act on that
// window and saves what it shows. The callbacks steer the window from outside: they find cards by
// the name of their QML type, call methods of their models by name, and run the event loop for
// fixed times so that pages, dialogs and work can follow. run() lists the states and hands those
// of the maintenance cards to maintenanceCards(), which keeps the folders and fake services they
// use alive across its calls. A state that cannot be prepared, built or saved sets a flag that
// ends up in the exit code.
Q_IMPORT_QML_PLUGIN(QuorvelPlugin)

namespace quorvel::test {
namespace {

using namespace std::chrono_literals;

// The first object under root (the window's content item, or a popup's) with this object name.
QObject* findNamed(QObject* root, const QString& name) {
    // The root counts as a match too. After it the search goes depth first, so of two objects with
    // the same name the one in the earlier branch wins.
    if (root->objectName() == name) {
        return root;
    }
    // Two trees have to be searched: popups hang below their owner as plain QObject children,
    // while items made by a Repeater may be reachable only as visual children. From a window,
    // which is not an item, the search starts through this first tree.
    for (QObject* child : root->children()) {
        if (QObject* found = findNamed(child, name)) {
            return found;
        }
    }
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        for (QQuickItem* child : item->childItems()) {
            if (QObject* found = findNamed(child, name)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Closes every open dialog under root: where a test answers for the user, the dialog the user would have
// clicked goes away as it would.
void closeOpenDialogs(QObject* root) {
    // The popup class is in Qt's private headers, so it is recognised by its class name and closed
    // through the meta-object system. Popups that are not visible are left as they are.
    if (root->inherits("QQuickPopup") && root->property("visible").toBool()) {
        QMetaObject::invokeMethod(root, "close");
    }
    for (QObject* child : root->children()) {
        closeOpenDialogs(child);
    }
    // Walks the visual tree as well, as findNamed() does, to reach popups that belong to items
    // without a QObject parent in the first walk.
    if (auto* item = qobject_cast<QQuickItem*>(root)) {
        for (QQuickItem* child : item->childItems()) {
            closeOpenDialogs(child);
        }
    }
}

// Takes the pictures one after the other and remembers whether one went wrong. The failures that
// take() detects do not stop the run: the next state is still tried, and failed() tells at the
// end.
class Screenshots {
  public:
    // Only the states named in `only`, when it is not empty.
    Screenshots(QString directory, QStringList only)
        : _directory(std::move(directory)), _only(std::move(only)) {
        // Creates missing parent directories too, and an existing directory is fine. The result is
        // not looked at here: without a usable directory, the saving in take() reports the failure
        // for each state.
        QDir().mkpath(_directory);
    }

    // A fresh window over a fresh environment, prepared, shown at the size, acted on, then saved; then
    // `after` lets go of what the fakes still hold.
    void take(const QString& name, QSize size, const std::function<void(UiTestEnvironment&)>& prepare,
              const std::function<void(QQuickWindow&, UiTestEnvironment&)>& act = {},
              const std::function<void(UiTestEnvironment&)>& after = {}) {
        // Names are compared whole and with their case: "home" does not select "home-menu". The
        // test comes before the environment is built, so a skipped state costs nothing and starts
        // no server.
        if (!_only.isEmpty() && !_only.contains(name)) {
            return;
        }
        // Declared before the engine and therefore destroyed after it: the QML objects hold a
        // plain pointer to the services and must be gone first.
        UiTestEnvironment environment(std::nullopt, ApiServerService::defaultPort);
        // The default network of every state. It is set before `prepare` runs, so that a state can
        // replace it, as "qr-no-address" does.
        environment.network.set({FakeNetworkInterfaces::ipv4Interface("eth0", {"192.168.1.20"}),
                                 FakeNetworkInterfaces::ipv4Interface("wlan0", {"10.0.0.7"})});
        try {
            // Runs before the window exists, so the window finds these settings when it first
            // reads them. An exception here is reported under the name of the state, and neither
            // `act` nor `after` is called.
            prepare(environment);
        } catch (const std::exception& error) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(name), error.what());
            _failed = true;
            return;
        }
        QQmlApplicationEngine engine;
        // The QML module is compiled into the program's resources. Main.qml is loaded from the
        // Quorvel folder under this same root, where the engine can also resolve imports of the
        // module.
        engine.addImportPath(QStringLiteral("qrc:/"));
        // Has to come before load(): initial properties are given to the root object while it is
        // being created, so its first bindings already see the services.
        engine.setInitialProperties(
            {{QStringLiteral("services"), QVariant::fromValue(environment.services.get())}});
        engine.load(QUrl(QStringLiteral("qrc:/Quorvel/Main.qml")));
        // When loading failed the list is empty and value(0) gives null, which the cast passes on.
        // A root object that is not a window gives null as well, so one test covers both cases.
        auto* window = qobject_cast<QQuickWindow*>(engine.rootObjects().value(0));
        if (window == nullptr) {
            std::fprintf(stderr, "%s: the window could not be built\n", qPrintable(name));
            _failed = true;
            return;
        }
        window->setTitle(QStringLiteral("Quorvel Serveur"));
        window->resize(size);
        window->show();
        // Nothing is laid out or drawn until the event loop runs. `act` needs the finished window,
        // because it looks for cards and menus among its items.
        processEventsFor(400ms);
        if (act) {
            act(*window, environment);
            processEventsFor(600ms);  // dialogs and snack bars fade in
        }
        const QString file = _directory + "/" + name + ".png";
        // A failed grab gives a null image, which cannot be saved either, so this one test catches
        // both a failed grab and a file that cannot be written.
        if (!window->grabWindow().save(file)) {
            std::fprintf(stderr, "%s: could not be saved\n", qPrintable(file));
            _failed = true;
        }
        std::fprintf(stderr, "%s\n", qPrintable(file));
        // The environment and the window are both still alive here, so work that a fake holds back
        // can be let go before they are destroyed.
        if (after) {
            after(environment);
        }
    }

    // The same for a width and a height that is 360 unless given. A state that needs only another
    // height must pass `after` as well, so {} stands in its place: width 1000 with {}, 620 gives a
    // window of 1000 by 620.
    void take(const QString& name, int width, const std::function<void(UiTestEnvironment&)>& prepare,
              const std::function<void(QQuickWindow&, UiTestEnvironment&)>& act = {},
              const std::function<void(UiTestEnvironment&)>& after = {}, int height = 360) {
        take(name, QSize(width, height), prepare, act, after);
    }

    [[nodiscard]] bool failed() const { return _failed; }

  private:
    QString _directory;
    QStringList _only;
    // Set by any failing state and not cleared by later ones, so one failure among many good
    // pictures is enough for a failing exit code.
    bool _failed{false};
};

// The model of the first card or page of this QML type on screen.
QObject* modelOf(QQuickWindow& window, const char* typePrefix) {
    // A std::function, because a lambda held in a plain auto variable could not call itself by
    // name here.
    std::function<QObject*(QQuickItem*)> find = [&](QQuickItem* item) -> QObject* {
        // The engine adds a generated suffix to the class name of a QML type, so only the
        // beginning can be compared. A longer type name with the same beginning would match too:
        // keep the prefixes distinct.
        if (QString::fromLatin1(item->metaObject()->className())
                .startsWith(QString::fromLatin1(typePrefix))) {
            // The search ends at the first matching item, even when its model is null or it has no
            // such property. The caller then gets null, just as when no item matches.
            return item->property("model").value<QObject*>();
        }
        for (QQuickItem* child : item->childItems()) {
            if (QObject* found = find(child)) {
                return found;
            }
        }
        return nullptr;
    };
    return find(window.contentItem());
}

// Expects the home page to be on top of the stack, as it is in a new window, so call it once per
// window. The settings page needs time to appear: callers that look for its cards process events
// for 500 ms first.
void openSettings(QQuickWindow& window) {
    QObject* stack = window.property("stack").value<QObject*>();
    QObject* home = stack->property("currentItem").value<QObject*>();
    QMetaObject::invokeMethod(home, "navigateToSettings");
}

// Scrolls the settings page so that the first card of this QML type shows at its top, with the margin above.
void scrollToCard(QQuickWindow& window, const char* typePrefix) {
    auto* grid = qobject_cast<QQuickItem*>(findNamed(&window, QStringLiteral("cardGrid")));
    if (grid == nullptr) {
        return;
    }
    // Relies on the nesting in the QML: the parent of the grid is the content item of the
    // Flickable, and the parent of that is the Flickable itself. An extra item between them would
    // make this climb end at the wrong object.
    QQuickItem* flickable = grid->parentItem()->parentItem();
    auto* content = flickable->property("contentItem").value<QQuickItem*>();
    // Only the direct children of the grid are looked at, unlike in modelOf(): a card wrapped in
    // another item would not be found, and the page would stay where it is.
    for (QQuickItem* card : grid->childItems()) {
        if (QString::fromLatin1(card->metaObject()->className())
                .startsWith(QString::fromLatin1(typePrefix))) {
            constexpr double margin = 16;
            // The position is measured in the scrolled content, so it does not depend on how far
            // the page is scrolled already. A card at y 500 gives a contentY of 484.
            flickable->setProperty("contentY", card->mapToItem(content, QPointF(0, 0)).y() - margin);
            return;
        }
    }
}

// ---- The maintenance cards: regeneration of thumbnails and previews, renaming of patient folders.

// A source folder of 8 photos (3 of them with their thumbnail) for one patient whose folder has the old name
// form, in a temporary folder of the program.
struct MaintenanceFolder {
    // Must stay declared before `source`, whose initial value is built from it: members are
    // initialised in the order of their declaration.
    TempDir root;
    std::filesystem::path source = root / "Photos patients";

    MaintenanceFolder() {
        // "migrate-running" locks this same user folder and patient by name, so a change of either
        // name here has to be made there as well.
        const auto patient = source / "user_u1" / "patient_3f2b";
        writeFile(patient / "_patient_info.json", R"({"firstName":"Jeanne","lastName":"Dupont"})");
        for (int i = 0; i < 8; ++i) {
            writeFile(patient / "medias" / ("IMG_" + std::to_string(i) + ".jpg"), "photo");
            // Photos 0, 1 and 2 get a thumbnail, named after the photo with "_thumb" added, as in
            // IMG_0.jpg and IMG_0_thumb.jpg. Photos 3 to 7 have none, which leaves five for a run
            // over the missing ones only.
            if (i < 3) {
                writeFile(patient / "thumb" / ("IMG_" + std::to_string(i) + "_thumb.jpg"), "thumbnail");
            }
        }
    }
};

// Builds its states from small functions: some prepare the environment, some act on a card's
// model, and onCard() turns the latter into an action on the window. The vectors declared here
// outlive each take(), so a folder or service lasts longer than the environment that uses it.
void maintenanceCards(Screenshots& shots) {
    // A fresh folder for every screenshot.
    std::vector<std::unique_ptr<MaintenanceFolder>> folders;
    // Adds a folder at each call, so folders.back() is the folder of the state being prepared.
    // "migrate-running" counts on that.
    const auto withPhotos = [&folders](UiTestEnvironment& environment) {
        folders.push_back(std::make_unique<MaintenanceFolder>());
        environment.sourceFolder.setSourceFolderPath(folders.back()->source.string());
    };
    // `answered`: the test answers the card's dialog for the user, which then goes away.
    const auto onCard = [](const char* card, std::function<void(QObject & model, UiTestEnvironment&)> action,
                           bool answered = false) {
        // Captures by value, because the returned function is called after onCard() has returned
        // and its parameters are gone. When the card is not found the action is skipped, but the
        // picture is still taken.
        return [card, action, answered](QQuickWindow& window, UiTestEnvironment& environment) {
            openSettings(window);
            processEventsFor(500ms);
            if (QObject* model = modelOf(window, card)) {
                action(*model, environment);
            }
            if (answered) {
                // The dialog needs a moment to open before it can be closed. Closing it at once
                // could find nothing visible and leave it in the picture.
                processEventsFor(100ms);
                closeOpenDialogs(window.contentItem());
            }
        };
    };
    const auto startThumbnails = [](QObject& model, UiTestEnvironment&) {
        // Q_ARG passes on the type name as it is spelled here, and the call is matched by that
        // name: hence the full namespace, although the value beside it does without.
        QMetaObject::invokeMethod(
            &model, "startRegeneration",
            Q_ARG(quorvel::RegenerateImagesCardModel::Kind, RegenerateImagesCardModel::Kind::Thumbnail));
    };
    const auto confirmAnd = [startThumbnails](bool missingOnly) {
        return [startThumbnails, missingOnly](QObject& model, UiTestEnvironment& environment) {
            // The order matters: the start leads to the confirmation, and the 300 ms give the
            // model time to get there before the answer is given. The answer goes straight to the
            // model, so the dialog on screen has to be closed separately.
            startThumbnails(model, environment);
            processEventsFor(300ms);
            auto* regeneration = qobject_cast<RegenerateImagesCardModel*>(&model);
            regeneration->completeConfirmation(true, missingOnly);
        };
    };
    const auto waitForRun = [](UiTestEnvironment& environment) {
        // Called once the picture is saved: it cancels the regeneration, so that no run goes on
        // while the environment is being destroyed.
        environment.regeneration->cancel();
    };
    constexpr int tall = 620;

    shots.take("maintenance-cards", 1000, withPhotos,
               onCard("SourceFolderCard", [](QObject&, UiTestEnvironment&) {}), {}, tall);
    shots.take(
        "maintenance-cards-640", 640, withPhotos,
        [](QQuickWindow& window, UiTestEnvironment&) {
            openSettings(window);
            processEventsFor(500ms);
            // Scrolled down to the maintenance cards.
            if (QObject* grid = findNamed(&window, QStringLiteral("cardGrid"))) {
                // The same climb from the grid to the Flickable as in scrollToCard(), but to a
                // fixed offset instead of a card. The value depends on the height of what stands
                // above at this width, so it has to follow changes of the cards there.
                auto* flickable = qobject_cast<QQuickItem*>(grid)->parentItem()->parentItem();
                flickable->setProperty("contentY", 280);
            }
        },
        {}, 720);
    shots.take("regenerate-confirmation", 1000, withPhotos, onCard("RegenerateImagesCard", startThumbnails),
               {}, tall);
    // As a practice sees a run: its own folder, 3 of its 8 thumbnails made, over a regeneration service that
    // tells what the test says (the card, its dialogs and its progress are the window's own).
    std::vector<std::unique_ptr<FakeRegenerationService>> regenerations;
    // The environment gets only a reference to the fake service, so the vector keeps the service
    // alive. regenerations.back() is the one of the current state, from which the action later
    // fetches the run.
    const auto overRegeneration = [&regenerations](UiTestEnvironment& environment) {
        environment.sourceFolder.setSourceFolderPath("/home/cabinet/Photos patients");
        regenerations.push_back(std::make_unique<FakeRegenerationService>());
        environment.useRegenerationService(*regenerations.back());
    };
    // `scrolled`: the page is scrolled down to the card (a narrow window shows one card at a time).
    const auto runningThreeOfEight = [&regenerations, confirmAnd](bool scrolled) {
        return [&regenerations, confirmAnd, scrolled](QQuickWindow& window, UiTestEnvironment& environment) {
            openSettings(window);
            processEventsFor(500ms);
            QObject* model = modelOf(window, "RegenerateImagesCard");
            if (model == nullptr) {
                return;
            }
            // False asks for all the images, not just the missing ones, which fits the total of 8
            // in the progress given below.
            confirmAnd(false)(*model, environment);
            processEventsFor(100ms);
            closeOpenDialogs(window.contentItem());
            const auto runs = regenerations.back()->runs();
            // When the confirmation has not started a run, there is nothing to report progress on,
            // and the picture shows the card without it.
            if (!runs.empty()) {
                runs.back()->add(RegenerationProgressEntity::of(3, 8));
            }
            processEventsFor(300ms);
            // Scrolling comes last, so that the position is taken from the layout with the
            // progress already in the card.
            if (scrolled) {
                scrollToCard(window, "RegenerateImagesCard");
            }
        };
    };
    shots.take("regenerate-running", 1000, overRegeneration, runningThreeOfEight(false), {}, tall);
    shots.take("regenerate-running-640", 640, overRegeneration, runningThreeOfEight(true));
    // Confirms with the missing images only, which are five of the eight photos in the folder. The
    // extra 500 ms give the run time to finish before the dialog is closed and the picture is
    // taken.
    shots.take("regenerate-done", 1000, withPhotos,
               onCard(
                   "RegenerateImagesCard",
                   [confirmAnd](QObject& model, UiTestEnvironment& environment) {
                       confirmAnd(true)(model, environment);
                       processEventsFor(500ms);
                   },
                   true),
               waitForRun, tall);
    shots.take("regenerate-error", 1000, withPhotos,
               onCard(
                   "RegenerateImagesCard",
                   [startThumbnails](QObject& model, UiTestEnvironment& environment) {
                       // The dialog is asked for while the folder still exists, so the count
                       // succeeds. The path changes only afterwards, which makes the run itself
                       // meet the error and not the count.
                       startThumbnails(model, environment);
                       processEventsFor(300ms);
                       // The folder is gone (an unplugged disk) by the time the user confirms.
                       environment.sourceFolder.setSourceFolderPath("/media/cabinet/disque débranché");
                       qobject_cast<RegenerateImagesCardModel*>(&model)->completeConfirmation(true, false);
                       processEventsFor(300ms);
                   },
                   true),
               {}, tall);
    shots.take(
        "regenerate-count-failed", 1000,
        [withPhotos](UiTestEnvironment& environment) {
            withPhotos(environment);
            environment.sourceFolder.failing = true;
        },
        onCard("RegenerateImagesCard",
               [startThumbnails](QObject& model, UiTestEnvironment& environment) {
                   environment.sourceFolder.failing = false;  // the page reads its settings first
                   processEventsFor(100ms);
                   // Reads fail again from here on, just before the start, so that the count meets
                   // the failure. No answer is given in this state, so `answered` keeps its
                   // default.
                   environment.sourceFolder.failing = true;
                   startThumbnails(model, environment);
               }),
        {}, tall);

    const auto startMigration = [](QObject& model, UiTestEnvironment&) {
        QMetaObject::invokeMethod(&model, "startMigration");
    };
    const auto confirmingDialogs = [](UiTestEnvironment& environment) {
        // Connected while the environment is prepared, before a window can ask for anything. Each
        // request is confirmed at once under its own id, but the window may still open its dialog,
        // which is why these states also pass `answered` or close the dialogs themselves. With the
        // services as context object, the connection ends with them.
        QObject::connect(environment.services->dialogs(), &CommonDialogController::confirmationRequested,
                         environment.services.get(),
                         [&environment](int id) { environment.services->dialogs()->complete(id, true); });
    };
    shots.take("migrate-confirmation", 1000, withPhotos, onCard("MigratePatientFoldersCard", startMigration),
               {}, tall);
    // Shared by two separate callbacks: `prepare` fills it and `after` empties it. The pointer is
    // shared because std::function copies what it holds, and the copies must refer to the same
    // lock.
    auto held = std::make_shared<std::optional<PatientLocks::Guard>>();
    shots.take(
        "migrate-running", 1000,
        [&, held](UiTestEnvironment& environment) {
            // Has to come before the lock is taken, because folders.back() must already be this
            // state's folder.
            withPhotos(environment);
            confirmingDialogs(environment);
            // A photo of the patient is being written: the renaming waits for it.
            held->emplace(environment.patientLocks.forWriting(folders.back()->source / "user_u1", "3f2b"));
        },
        onCard("MigratePatientFoldersCard", startMigration, true),
        [held](UiTestEnvironment&) { held->reset(); }, tall);
    shots.take(
        "migrate-no-user", 1000,
        [confirmingDialogs](UiTestEnvironment& environment) {
            // Only the path is set, and no user or patient folders are made under it, unlike in
            // withPhotos().
            environment.sourceFolder.setSourceFolderPath("/home/cabinet/Nouveau dossier");
            confirmingDialogs(environment);
        },
        onCard("MigratePatientFoldersCard", startMigration, true), {}, tall);
    shots.take(
        "migrate-done", 1000,
        [&](UiTestEnvironment& environment) {
            withPhotos(environment);
            confirmingDialogs(environment);
        },
        onCard("MigratePatientFoldersCard", startMigration, true), {}, tall);
    // Its result as a practice sees it: the page scrolled down to the card, whose folder is this program's
    // temporary one (out of sight).
    shots.take(
        "migrate-done-640", 640,
        [&](UiTestEnvironment& environment) {
            withPhotos(environment);
            confirmingDialogs(environment);
        },
        [startMigration](QQuickWindow& window, UiTestEnvironment& environment) {
            openSettings(window);
            processEventsFor(500ms);
            scrollToCard(window, "MigratePatientFoldersCard");
            if (QObject* model = modelOf(window, "MigratePatientFoldersCard")) {
                startMigration(*model, environment);
            }
            processEventsFor(100ms);
            closeOpenDialogs(window.contentItem());  // the confirmation, answered for the user
            processEventsFor(500ms);
        });
}

// Goes through the states in a fixed order, whatever the order of the names in `only`, and returns
// the exit code: 0, or 1 when a state failed.
int run(const QString& directory, const QStringList& only) {
    Screenshots shots(directory, only);
    const auto noFolder = [](UiTestEnvironment&) {
    };
    const auto withFolder = [](UiTestEnvironment& environment) {
        environment.sourceFolder.setSourceFolderPath("/home/cabinet/Photos patients");
    };
    const auto running = [withFolder](UiTestEnvironment& environment) {
        withFolder(environment);
        // Runs within the try block of take(): if the start throws, the state is reported as
        // failed and the next one gets its turn.
        environment.server->start();
    };

    shots.take("home-no-folder", 640, noFolder);
    shots.take("home-stopped", 640, withFolder);
    // Only the flag of the automatic start is set. The server itself is not started, so the window
    // stays in this passing state for the picture.
    shots.take("home-starting", 640, [withFolder](UiTestEnvironment& environment) {
        withFolder(environment);
        environment.autoStart.setAutoStarting(true);
    });
    shots.take("home-running", 640, running);
    shots.take("home-menu", 640, withFolder, [](QQuickWindow& window, UiTestEnvironment&) {
        QObject* menu = findNamed(&window, QStringLiteral("appMenu"));
        if (menu != nullptr) {
            QMetaObject::invokeMethod(menu, "open");
        }
    });
    shots.take("qr-dialog", 640, running, [](QQuickWindow& window, UiTestEnvironment&) {
        QMetaObject::invokeMethod(modelOf(window, "ApiServerStatusCard"), "showQrCodeDialog");
    });
    shots.take(
        "qr-no-address", 640,
        [running](UiTestEnvironment& environment) {
            running(environment);
            // Replaces both private addresses set by take() with a single public one, once the
            // server is already running.
            environment.network.set({FakeNetworkInterfaces::ipv4Interface("eth0", {"8.8.8.8"})});
        },
        [](QQuickWindow& window, UiTestEnvironment&) {
            QMetaObject::invokeMethod(modelOf(window, "ApiServerStatusCard"), "showQrCodeDialog");
        });
    // Snack bars are asked for once the window is there to show them.
    const auto snackBar = [](QString text) {
        return [text](QQuickWindow&, UiTestEnvironment& environment) {
            // The 5 seconds must stay longer than the 600 ms that take() waits after the action,
            // or the bar would be gone from the picture.
            environment.services->snackBars()->show(text, SnackBarController::Style::Error, 5000ms);
        };
    };
    shots.take("start-failed", 640, withFolder, snackBar(QStringLiteral("bind: Address already in use")));
    // The text comes from the error class itself, so the picture follows its wording. No folder is
    // really locked: the state shows only the message.
    shots.take(
        "start-refused-folder-in-use", 640, withFolder,
        snackBar(QString::fromStdString(
            SourceFolderInUseError(SourceFolderHolder{SourceFolderRole::window, 4242, "poste"}, "poste")
                .what())));

    const auto settings = [](QQuickWindow& window, UiTestEnvironment&) {
        openSettings(window);
    };
    shots.take("settings-640-no-folder", 640, noFolder, settings);
    shots.take("settings-640", 640, withFolder, settings);
    shots.take("settings-1000", 1000, withFolder, settings);
    shots.take("settings-1000-no-folder", 1000, noFolder, settings);

    // `before` has two roles: it installs the answer to the dialog or picker, and its presence
    // tells that the window's own one must be closed afterwards. Without it the dialog stays open
    // and is what the picture shows, as in "source-folder-clear-confirmation" and "folder-picker".
    const auto onSourceFolderCard = [](const char* method,
                                       std::function<void(UiTestEnvironment&)> before = {}) {
        return [method, before](QQuickWindow& window, UiTestEnvironment& environment) {
            openSettings(window);
            processEventsFor(500ms);
            if (before) {
                // Must come before the method is called, because the request may be sent during
                // that call and a later connection would miss it.
                before(environment);
            }
            QMetaObject::invokeMethod(modelOf(window, "SourceFolderCard"), method);
            if (before) {
                // The test answered for the user: the window's own picker or dialog goes away again.
                processEventsFor(100ms);
                closeOpenDialogs(window.contentItem());
            }
        };
    };
    shots.take("source-folder-clear-confirmation", 640, withFolder, onSourceFolderCard("clearFolder"));
    shots.take("source-folder-copied", 640, withFolder, onSourceFolderCard("copyPathToClipboard"));
    shots.take("source-folder-chosen", 640, noFolder,
               onSourceFolderCard("selectFolder", [](UiTestEnvironment& environment) {
                   // The picker answers at once with a folder.
                   QObject::connect(
                       environment.services->folderPicker(), &FolderPickerController::pickRequested,
                       environment.services.get(), [&environment](int id) {
                           environment.services->folderPicker()->complete(
                               id, QUrl::fromLocalFile(QStringLiteral("/home/cabinet/Cabinet Dupont")));
                       });
               }));
    shots.take("source-folder-cleared", 640, withFolder,
               onSourceFolderCard("clearFolder", [](UiTestEnvironment& environment) {
                   QObject::connect(
                       environment.services->dialogs(), &CommonDialogController::confirmationRequested,
                       environment.services.get(),
                       [&environment](int id) { environment.services->dialogs()->complete(id, true); });
               }));
    shots.take("folder-picker", 640, noFolder, onSourceFolderCard("selectFolder"));
    shots.take("logs-latest-missing", 640, withFolder,
               [](QQuickWindow& window, UiTestEnvironment& environment) {
                   environment.logViewer.latestLogFailure = [] {
                       throw PlainException("Le dernier fichier de log n'existe pas.");
                   };
                   openSettings(window);
                   processEventsFor(500ms);
                   QMetaObject::invokeMethod(modelOf(window, "LogsToolsCard"), "openLatestLogFile");
               });
    shots.take("info-dialog", 640, withFolder, [](QQuickWindow& window, UiTestEnvironment& environment) {
        openSettings(window);
        processEventsFor(500ms);
        // Opens the dialog through the controller directly, without a regeneration that finds
        // nothing: the texts are those given here.
        environment.services->dialogs()->showInfoDialog(
            &window, QStringLiteral("Aucune image trouvée"),
            QStringLiteral("Aucune image trouvée à régénérer dans le dossier source."));
    });
    maintenanceCards(shots);

    // Launch at login and updates, on a window that shows every card.
    const QSize tall(1000, 800);
    const auto launchAtLoginOn = [withFolder](UiTestEnvironment& environment) {
        withFolder(environment);
        environment.launchAtLogin.setEnabled(true);
    };
    // The narrow window needs a height of 1150 to show all its cards, where 800 is enough at a
    // width of 1000.
    shots.take("settings-640-all-cards", QSize(640, 1150), launchAtLoginOn, settings);
    shots.take("settings-1000-all-cards", tall, launchAtLoginOn, settings);
    shots.take(
        "launch-at-login-loading", tall,
        [withFolder](UiTestEnvironment& environment) {
            withFolder(environment);
            environment.launchAtLogin.failingReads = true;  // the card stays as it is while it reads
        },
        settings);
    shots.take(
        "launch-at-login-changing", tall, launchAtLoginOn,
        [](QQuickWindow& window, UiTestEnvironment& environment) {
            openSettings(window);
            processEventsFor(500ms);
            // Held only once the page has read the current state, so that just the change hangs
            // and the card shows it in progress. `after` releases it while the environment still
            // exists.
            environment.launchAtLogin.hold();
            QMetaObject::invokeMethod(modelOf(window, "LaunchAtStartupCard"), "toggle", Q_ARG(bool, false));
        },
        [](UiTestEnvironment& environment) { environment.launchAtLogin.release(); });
    shots.take("launch-at-login-switched-on", tall, withFolder, [](QQuickWindow& window, UiTestEnvironment&) {
        openSettings(window);
        processEventsFor(500ms);
        QMetaObject::invokeMethod(modelOf(window, "LaunchAtStartupCard"), "toggle", Q_ARG(bool, true));
    });
    shots.take(
        "launch-at-login-switched-off", tall, launchAtLoginOn, [](QQuickWindow& window, UiTestEnvironment&) {
            openSettings(window);
            processEventsFor(500ms);
            QMetaObject::invokeMethod(modelOf(window, "LaunchAtStartupCard"), "toggle", Q_ARG(bool, false));
        });
    shots.take(
        "launch-at-login-failed", tall, withFolder, [](QQuickWindow& window, UiTestEnvironment& environment) {
            openSettings(window);
            processEventsFor(500ms);
            // Set after the page has loaded, and for changes only: the card first shows the real
            // state, then fails to switch it on.
            environment.launchAtLogin.failingChanges = true;
            QMetaObject::invokeMethod(modelOf(window, "LaunchAtStartupCard"), "toggle", Q_ARG(bool, true));
        });
    shots.take("update-channel-choices", tall, launchAtLoginOn, [](QQuickWindow& window, UiTestEnvironment&) {
        openSettings(window);
        processEventsFor(500ms);
        if (QObject* box = findNamed(&window, QStringLiteral("channelBox"))) {
            // The popup of a combo box is an object of its own, held in a property, so it is
            // opened there and not on the box.
            QMetaObject::invokeMethod(box->property("popup").value<QObject*>(), "open");
        }
    });
    shots.take(
        "update-channel-beta", tall,
        [launchAtLoginOn](UiTestEnvironment& environment) {
            launchAtLoginOn(environment);
            // Written before the window is built, so the card finds the beta channel as the stored
            // choice, without a click.
            environment.preferences.setString(AutoUpdaterService::channelKey, "beta");
        },
        settings);
    // Makes an action that asks for a check on the card and then plays the answer of the update
    // framework. The check comes first, so the outcome reaches a card that is waiting for it.
    const auto checkFinding = [](UpdateCheckOutcome::Result result, std::exception_ptr error = {}) {
        return [result, error](QQuickWindow& window, UiTestEnvironment& environment) {
            openSettings(window);
            processEventsFor(500ms);
            QMetaObject::invokeMethod(modelOf(window, "CheckUpdatesCard"), "checkForUpdates");
            UpdateCheckOutcome outcome;
            // Marks the outcome as the answer to a check that the user asked for, as the call
            // above does.
            outcome.inBackground = false;
            outcome.result = result;
            outcome.runningVersion = environment.version.version;
            outcome.latestVersion = "1.5.0+31";
            outcome.downloadUrl = "https://downloads.example.com/quorvel-1.5.0.exe";
            // Null unless the state passes an error, which only "update-check-failed" does. The
            // version and the download address are filled in for every result.
            outcome.error = error;
            environment.updateFramework.tell(outcome);
        };
    };
    shots.take("update-available", 640, withFolder,
               checkFinding(UpdateCheckOutcome::Result::updateAvailable));
    shots.take("update-up-to-date", 640, withFolder, checkFinding(UpdateCheckOutcome::Result::upToDate));
    shots.take("update-check-failed", 640, withFolder,
               checkFinding(UpdateCheckOutcome::Result::failed,
                            std::make_exception_ptr(
                                UpdateCheckError(UpdateCheckError::Kind::unreachable, "Host not found"))));
    return shots.failed() ? 1 : 0;
}

}  // namespace
}  // namespace quorvel::test

// Exit code 2 means a missing output directory, and is returned before any Qt application exists.
// Otherwise the code of run() is passed on.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("Usage: quorvel_screenshots OUTPUT_DIR [NAME...]\n", stderr);
        return 2;
    }
    QStringList only;
    // Starts at 2, after the program name and the output directory. Without further arguments the
    // list stays empty, which selects every state.
    for (int i = 2; i < argc; ++i) {
        only.append(QString::fromLocal8Bit(argv[i]));
    }
    quorvel::DesktopApplication application(argc, argv);
    // Done once for the whole run and before run(), since each state builds its own engine and
    // window within this one application.
    quorvel::DesktopApp::prepareApplication(application);
    return quorvel::test::run(QString::fromLocal8Bit(argv[1]), only);
}
