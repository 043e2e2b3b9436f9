#pragma once

#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include <QtQml/qqmlregistration.h>

#include "src/core/async/subscription.hpp"
#include "src/core/di/presentation/services_model.hpp"
#include "src/features/image_processing/domain/entities/regeneration_progress_entity.hpp"
#include "src/features/image_processing/domain/entities/regeneration_type.hpp"
#include "src/features/image_processing/domain/services/iregeneration_service.hpp"

namespace quorvel {

// The regenerate images card: counts the photos, asks for confirmation (with the choice of the photos whose
// output is missing only), follows the run's progress, lets the user cancel it and reports its end. The
// counting runs on the work pool's background lane, the cancelling (which waits for the photos in flight)
// on a thread of its own; the run itself in the regeneration service, which goes on when the card is gone
// (a card made later starts idle).
//
// One start at a time: a start while counting, confirming or running does nothing. A cancel belongs to
// its run: once the cancelled run has ended the user may start another, which the late end of the cancel
// neither stops nor hides.
class RegenerateImagesCardModel : public ServicesModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool running READ running NOTIFY stateChanged)
    Q_PROPERTY(bool hasProgress READ hasProgress NOTIFY stateChanged)
    Q_PROPERTY(QString progressText READ progressText NOTIFY stateChanged)
    Q_PROPERTY(double progressValue READ progressValue NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)

  public:
    // What a start button regenerates (there is no button for both).
    enum class Kind { Thumbnail, Preview };  // capitalised: QML reads them
    Q_ENUM(Kind)

    using ServicesModel::ServicesModel;

    [[nodiscard]] bool running() const { return _running; }
    // Whether a progress event of the current run has arrived.
    [[nodiscard]] bool hasProgress() const { return _progress.has_value(); }
    // "Progression : 3/8 images (37.5%)"
    [[nodiscard]] QString progressText() const;
    // From 0 to 1.
    [[nodiscard]] double progressValue() const { return _progress ? _progress->percentage / 100.0 : 0.0; }
    // The last run error's text form, empty when none.
    [[nodiscard]] QString errorText() const { return _errorText; }

    // "miniatures", "previews", "miniatures et previews"
    [[nodiscard]] static QString wordOf(RegenerationType type);

    // Counts, then asks the window for the confirmation (confirmationRequested), or shows the information
    // dialog when there is no photo. Does nothing while a start is under way or a run goes on.
    Q_INVOKABLE void startRegeneration(quorvel::RegenerateImagesCardModel::Kind kind);
    // The confirmation dialog's answer. missingOnly counts only when the dialog showed its check box.
    Q_INVOKABLE void completeConfirmation(bool confirmed, bool missingOnly);
    Q_INVOKABLE void cancelRegeneration();

  signals:
    void stateChanged();
    // The confirmation dialog to show; checkBoxText is empty when there is no check box.
    void confirmationRequested(const QString& title, const QString& message, const QString& checkBoxText);

  protected:
    void _start() override {}

  private:
    void _startRun(bool missingOnly);
    void _onEnd();

    bool _starting{false};  // counting or confirming
    RegenerationType _type{RegenerationType::thumbnail};
    RegenerationStats _stats;
    bool _running{false};
    bool _cancelling{false};  // of the current run
    std::optional<RegenerationProgressEntity> _progress;
    QString _errorText;
    std::shared_ptr<RegenerationProgressStream> _run;  // the current or last run's stream: its identity
    Subscription _subscription;
};

}  // namespace quorvel
