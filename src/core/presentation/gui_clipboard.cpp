/*
 * Replaces the contents of the running application's clipboard with the given text.
 */
#include "src/core/presentation/gui_clipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>

namespace quorvel {

void GuiClipboard::setText(const QString& text) {
    QGuiApplication::clipboard()->setText(text);
}

}  // namespace quorvel
