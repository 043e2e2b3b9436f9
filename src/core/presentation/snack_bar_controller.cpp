/*
 * Passes each message to the window as a signal, its duration as a plain count of milliseconds.
 */
#include "src/core/presentation/snack_bar_controller.hpp"

namespace quorvel {

void SnackBarController::show(const QString& text, Style style, std::chrono::milliseconds duration) {
    emit requested(text, style, static_cast<int>(duration.count()));
}

}  // namespace quorvel
