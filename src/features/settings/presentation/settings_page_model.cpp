/*
 * Stores the page's width and announces a new column count only when the width crosses the
 * two-column limit.
 */
#include "src/features/settings/presentation/settings_page_model.hpp"

namespace quorvel {

void SettingsPageModel::setAvailableWidth(qreal width) {
    // qFuzzyCompare is relative and useless against 0, the initial width, hence the 1 added to
    // both sides.
    if (qFuzzyCompare(_availableWidth + 1, width + 1)) {
        return;
    }
    const int columnsBefore = columnCount();
    _availableWidth = width;
    emit availableWidthChanged();
    if (columnCount() != columnsBefore) {
        emit columnCountChanged();
    }
}

}  // namespace quorvel
