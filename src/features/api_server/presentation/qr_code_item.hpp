#pragma once

#include <QQuickPaintedItem>
#include <QString>

#include <QtQml/qqmlregistration.h>

namespace quorvel {

// The QR code of a text, drawn at the window's device pixel ratio (sharp on high-density screens): dark
// modules on white, with a white margin of `margin` logical pixels around them.
class QrCodeItem : public QQuickPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(QrCode)
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(int margin READ margin WRITE setMargin NOTIFY marginChanged)

  public:
    explicit QrCodeItem(QQuickItem* parent = nullptr);

    [[nodiscard]] QString text() const { return _text; }
    void setText(const QString& text);
    [[nodiscard]] int margin() const { return _margin; }
    void setMargin(int margin);

    void paint(QPainter* painter) override;

  signals:
    void textChanged();
    void marginChanged();

  private:
    QString _text;
    int _margin{10};
};

}  // namespace quorvel
