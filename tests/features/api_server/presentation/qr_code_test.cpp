#include "src/features/api_server/presentation/qr_code.hpp"

#include <QProcess>

#include <gtest/gtest.h>

#include "src/features/api_server/presentation/server_addresses.hpp"
#include "tests/support/temp_dir.hpp"

namespace quorvel::test {
namespace {

// What zbarimg (zbar-tools) reads from a PNG file: the texts of the codes it finds, one per line.
std::string decodeWithZbar(const QImage& image, const TempDir& dir, const std::string& name) {
    const QString file = QString::fromStdString((dir / name).string());
    EXPECT_TRUE(image.save(file, "PNG"));
    QProcess zbar;
    zbar.start(QStringLiteral(QUORVEL_ZBARIMG), {QStringLiteral("--raw"), QStringLiteral("-q"), file});
    EXPECT_TRUE(zbar.waitForFinished(30000));
    return zbar.readAllStandardOutput().trimmed().toStdString();
}

// The smallest version whose byte-mode capacity at level L holds the text (ISO/IEC 18004, table 7).
int smallestVersionAtLevelL(std::size_t bytes) {
    const int capacities[] = {17, 32, 53, 78, 106, 134, 154, 192, 230, 271};
    for (int version = 1; version <= 10; ++version) {
        if (bytes <= static_cast<std::size_t>(capacities[version - 1])) {
            return version;
        }
    }
    return -1;
}

// The error correction level read back from the image's format information (the copy around the top-left
// finder), sampling each module at its centre: 1 is L, 0 M, 3 Q, 2 H.
int errorCorrectionLevelOf(const QImage& image, int modules, double margin) {
    const double moduleSide = (image.width() - 2 * margin) / modules;
    const auto dark = [&](int column, int row) {
        return qGray(image.pixel(static_cast<int>(margin + (column + 0.5) * moduleSide),
                                 static_cast<int>(margin + (row + 0.5) * moduleSide))) < 128;
    };
    int bits = 0;
    const auto take = [&](int column, int row) {
        bits = (bits << 1) | (dark(column, row) ? 1 : 0);
    };
    for (int i = 0; i < 6; ++i) {
        take(i, 8);
    }
    take(7, 8);
    take(8, 8);
    take(8, 7);
    for (int j = 5; j >= 0; --j) {
        take(8, j);
    }
    return ((bits ^ 0x5412) >> 13) & 3;
}

// The dark pixels' bounding box.
QRect darkArea(const QImage& image) {
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qGray(image.pixel(x, y)) < 128) {
                area |= QRect(x, y, 1, 1);
            }
        }
    }
    return area;
}

TEST(QrCodeTest, UsesLevelLAndTheSmallestVersionThatHoldsThePayload) {
    for (const auto& ips :
         {std::vector<std::string>{"192.168.1.20"}, std::vector<std::string>{"192.168.1.20", "10.0.0.7"},
          std::vector<std::string>{"192.168.1.20", "10.0.0.7", "172.16.4.2", "100.101.5.9"}}) {
        const std::string payload = serverQrPayload(ips, 32768);
        SCOPED_TRACE(payload);
        const auto matrix = QrCodeMatrix::encode(payload);
        EXPECT_EQ(matrix.version, smallestVersionAtLevelL(payload.size()));
        EXPECT_EQ(matrix.size, 17 + 4 * matrix.version);
        EXPECT_EQ(errorCorrectionLevelOf(renderQrCode(matrix, 100, 10, 2.0), matrix.size, 20), 1);
    }
}

TEST(QrCodeTest, FillsTheSquareInsideATenPixelMarginInPureBlackAndWhite) {
    const auto matrix = QrCodeMatrix::encode(serverQrPayload({"192.168.1.20", "10.0.0.7"}, 32768));
    for (const qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(ratio);
        const QImage image = renderQrCode(matrix, 100, 10, ratio);
        EXPECT_EQ(image.width(), qRound(100 * ratio));
        EXPECT_EQ(image.height(), qRound(100 * ratio));
        EXPECT_DOUBLE_EQ(image.devicePixelRatio(), ratio);
        // The finders sit in three corners of the square inside the margin.
        const int margin = qRound(10 * ratio);
        EXPECT_EQ(darkArea(image),
                  QRect(margin, margin, image.width() - 2 * margin, image.height() - 2 * margin));
        // Only black and white: no blurred edge.
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                const QRgb pixel = image.pixel(x, y);
                ASSERT_TRUE(pixel == qRgb(0, 0, 0) || pixel == qRgb(255, 255, 255)) << x << "," << y;
            }
        }
    }
}

TEST(QrCodeTest, ZbarReadsThePayloadBackAtOneAndTwoPixelsPerLogicalPixel) {
    TempDir dir;
    const std::string payload = serverQrPayload({"192.168.1.20", "10.0.0.7"}, 32768);
    const auto matrix = QrCodeMatrix::encode(payload);
    EXPECT_EQ(decodeWithZbar(renderQrCode(matrix, 100, 10, 1.0), dir, "ratio1.png"), payload);
    EXPECT_EQ(decodeWithZbar(renderQrCode(matrix, 100, 10, 2.0), dir, "ratio2.png"), payload);
}

TEST(QrCodeTest, ATextTooLongForAQrCodeThrows) {
    EXPECT_THROW((void)QrCodeMatrix::encode(std::string(4000, 'x')), std::runtime_error);
}

}  // namespace
}  // namespace quorvel::test
