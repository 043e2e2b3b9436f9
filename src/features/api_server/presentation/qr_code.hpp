#pragma once

#include <QImage>
#include <string>
#include <vector>

namespace quorvel {

// A QR code's modules: error correction level L, the smallest version that holds the text (libqrencode).
struct QrCodeMatrix {
    int version{0};
    int size{0};                // modules per side
    std::vector<bool> modules;  // row by row, true for a dark module

    [[nodiscard]] bool isDark(int x, int y) const { return modules[static_cast<std::size_t>(y * size + x)]; }

    // Throws std::runtime_error when the text cannot be encoded (too long).
    [[nodiscard]] static QrCodeMatrix encode(const std::string& text);
};

// The QR code as an image of side logicalSize at the device pixel ratio: dark square modules on white,
// filling the square inside a white margin of logicalMargin. Module edges fall on whole device pixels, so
// they stay sharp at any ratio (modules then differ in size by one device pixel at most).
[[nodiscard]] QImage renderQrCode(const QrCodeMatrix& matrix, int logicalSize, int logicalMargin,
                                  qreal devicePixelRatio);

}  // namespace quorvel
