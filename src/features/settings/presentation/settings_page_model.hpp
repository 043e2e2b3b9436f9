#pragma once

#include <QObject>

#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The settings page's grid: two columns of cards when the body is wider than 900 logical pixels, else one;
// the columns share the width evenly.
class SettingsPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal availableWidth READ availableWidth WRITE setAvailableWidth NOTIFY availableWidthChanged)
    Q_PROPERTY(int columnCount READ columnCount NOTIFY columnCountChanged)

  public:
    static constexpr qreal twoColumnsAbove = 900;

    using QObject::QObject;

    [[nodiscard]] static int columnCountFor(qreal availableWidth) {
        return availableWidth > twoColumnsAbove ? 2 : 1;
    }

    [[nodiscard]] qreal availableWidth() const { return _availableWidth; }
    void setAvailableWidth(qreal width);
    [[nodiscard]] int columnCount() const { return columnCountFor(_availableWidth); }

  signals:
    void availableWidthChanged();
    void columnCountChanged();

  private:
    qreal _availableWidth{0};
};

}  // namespace quorvel
