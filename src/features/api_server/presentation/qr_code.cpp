/*
 * Turns a text into a grid of dark and light modules with libqrencode, then paints that grid into
 * a QImage. The two steps share nothing but the QrCodeMatrix passed between them, so one matrix
 * can be rendered again at another size or pixel ratio. The renderer first fixes where the module
 * edges fall in device pixels and then fills whole pixels between those edges.
 */
#include "src/features/api_server/presentation/qr_code.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>

#include <qrencode.h>

namespace quorvel {

QrCodeMatrix QrCodeMatrix::encode(const std::string& text) {
    // Version 0: the smallest that holds the text; case-sensitive, so JSON keeps its letters.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString(text.c_str(), 0, QR_ECLEVEL_L, QR_MODE_8, 1), &QRcode_free);
    if (!code) {
        throw std::runtime_error("The QR code cannot hold " + std::to_string(text.size()) + " bytes");
    }
    QrCodeMatrix matrix;
    matrix.version = code->version;
    matrix.size = code->width;
    matrix.modules.reserve(static_cast<std::size_t>(code->width) * static_cast<std::size_t>(code->width));
    for (int i = 0; i < code->width * code->width; ++i) {
        matrix.modules.push_back((code->data[i] & 1) != 0);  // bit 0: dark
    }
    return matrix;
}

QImage renderQrCode(const QrCodeMatrix& matrix, int logicalSize, int logicalMargin, qreal devicePixelRatio) {
    // Example: size 200, margin 10 and ratio 1.5 give side 300, start 15 and span 270; with 25
    // modules the first edges fall at 15, 26, 37 and 47, so the widths are 11, 11 and 10.
    const int side = static_cast<int>(std::lround(logicalSize * devicePixelRatio));
    const double start = logicalMargin * devicePixelRatio;
    const double span = (logicalSize - 2 * logicalMargin) * devicePixelRatio;
    // Module edges on whole device pixels: no edge is blurred; modules differ by a pixel at most.
    std::vector<int> edges;
    for (int i = 0; i <= matrix.size; ++i) {
        // The max avoids dividing by zero for an empty matrix, which then gives a plain white
        // image.
        edges.push_back(static_cast<int>(std::lround(start + i * span / std::max(1, matrix.size))));
    }

    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    const QRgb dark = qRgb(0, 0, 0);
    for (int y = 0; y < matrix.size; ++y) {
        for (int x = 0; x < matrix.size; ++x) {
            if (!matrix.isDark(x, y)) {
                continue;
            }
            // Half-open ranges: a module stops where its neighbour begins, leaving no gap and no
            // overlap.
            for (int py = edges[static_cast<std::size_t>(y)]; py < edges[static_cast<std::size_t>(y) + 1];
                 ++py) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(py));
                std::fill(line + edges[static_cast<std::size_t>(x)],
                          line + edges[static_cast<std::size_t>(x) + 1], dark);
            }
        }
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

}  // namespace quorvel
