/*
 * Paints the QR code of a text in a Qt Quick item. The setters store a new value, announce it and
 * ask for a repaint; paint() then encodes the text and renders it afresh, so no matrix or image is
 * kept between paints.
 */
#include "src/features/api_server/presentation/qr_code_item.hpp"

#include <QPainter>
#include <QQuickWindow>

#include "src/core/async/unhandled_error.hpp"
#include "src/features/api_server/presentation/qr_code.hpp"

namespace quorvel {

QrCodeItem::QrCodeItem(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(false);
    setFillColor(Qt::white);
}

void QrCodeItem::setText(const QString& text) {
    if (_text == text) {
        return;
    }
    _text = text;
    emit textChanged();
    update();
}

void QrCodeItem::setMargin(int margin) {
    if (_margin == margin) {
        return;
    }
    _margin = margin;
    emit marginChanged();
    update();
}

void QrCodeItem::paint(QPainter* painter) {
    if (_text.isEmpty()) {
        return;
    }
    try {
        const qreal ratio = window() ? window()->effectiveDevicePixelRatio() : 1.0;
        // The shorter side keeps the code square: a 300 by 200 item draws 200 by 200 from its top
        // left corner.
        const int side = static_cast<int>(std::min(width(), height()));
        const QImage image = renderQrCode(QrCodeMatrix::encode(_text.toStdString()), side, _margin, ratio);
        painter->drawImage(QRectF(0, 0, side, side), image);
    } catch (...) {
        reportUnhandledError(std::current_exception());  // a text too long for a QR code
    }
}

}  // namespace quorvel
