#include "src/features/image_processing/data/imaging/nearest_neighbour.hpp"

#include <vector>

#include <gtest/gtest.h>

namespace quorvel {
namespace {

// A picture whose pixel (x, y) holds the bytes (x, y, 7), so every output pixel tells where it came from.
RasterImage numberedPicture(int width, int height) {
    RasterImage image{width, height, {}};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(x),
                                                     static_cast<std::uint8_t>(y), std::uint8_t{7}});
        }
    }
    return image;
}

struct Origin {
    int x;
    int y;
    bool operator==(const Origin&) const = default;
};

std::vector<Origin> originsOf(const RasterImage& image) {
    std::vector<Origin> origins;
    for (std::size_t offset = 0; offset < image.pixels.size(); offset += 3) {
        EXPECT_EQ(image.pixels[offset + 2], 7);
        origins.push_back({image.pixels[offset], image.pixels[offset + 1]});
    }
    return origins;
}

struct OrientationCase {
    int orientation;
    int shownWidth;
    int shownHeight;
    // Stored origin of each shown pixel, row by row.
    std::vector<Origin> origins;
};

// A 3 x 2 picture shown through every EXIF orientation, at its own size.
TEST(NearestNeighbourTest, showsEveryOrientationAsTheExifStandardDefinesIt) {
    const RasterImage stored = numberedPicture(3, 2);
    const std::vector<OrientationCase> cases{
        {1, 3, 2, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {2, 3, 2, {{2, 0}, {1, 0}, {0, 0}, {2, 1}, {1, 1}, {0, 1}}},
        {3, 3, 2, {{2, 1}, {1, 1}, {0, 1}, {2, 0}, {1, 0}, {0, 0}}},
        {4, 3, 2, {{0, 1}, {1, 1}, {2, 1}, {0, 0}, {1, 0}, {2, 0}}},
        {5, 2, 3, {{0, 0}, {0, 1}, {1, 0}, {1, 1}, {2, 0}, {2, 1}}},
        // 6: a quarter turn clockwise, output (x, y) = input (y, h - 1 - x)
        {6, 2, 3, {{0, 1}, {0, 0}, {1, 1}, {1, 0}, {2, 1}, {2, 0}}},
        {7, 2, 3, {{2, 1}, {2, 0}, {1, 1}, {1, 0}, {0, 1}, {0, 0}}},
        // 8: a quarter turn counter-clockwise, output (x, y) = input (w - 1 - y, x)
        {8, 2, 3, {{2, 0}, {2, 1}, {1, 0}, {1, 1}, {0, 0}, {0, 1}}},
        {0, 3, 2, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
        {9, 3, 2, {{0, 0}, {1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
    };
    for (const OrientationCase& test : cases) {
        SCOPED_TRACE(test.orientation);
        const OrientedView view(viewOf(stored), test.orientation);
        ASSERT_EQ(view.width(), test.shownWidth);
        ASSERT_EQ(view.height(), test.shownHeight);
        const RasterImage shown = resampleNearest(view, view.width(), view.height());
        EXPECT_EQ(shown.width, test.shownWidth);
        EXPECT_EQ(shown.height, test.shownHeight);
        EXPECT_EQ(originsOf(shown), test.origins);
    }
}

TEST(NearestNeighbourTest, takesTheSourcePixelAtTheFloorOfTheScaledPosition) {
    // 7 x 5 to 3 x 2: x -> floor(x * 7 / 3) = 0, 2, 4; y -> floor(y * 5 / 2) = 0, 2.
    const RasterImage stored = numberedPicture(7, 5);
    const RasterImage smaller = resampleNearest(OrientedView(viewOf(stored), 1), 3, 2);
    EXPECT_EQ(originsOf(smaller), (std::vector<Origin>{{0, 0}, {2, 0}, {4, 0}, {0, 2}, {2, 2}, {4, 2}}));

    // Through orientation 6 the shown picture is 5 x 7; x -> floor(x * 5 / 2) = 0, 2; y -> 0, 2, 4.
    const RasterImage turned = resampleNearest(OrientedView(viewOf(stored), 6), 2, 3);
    EXPECT_EQ(originsOf(turned), (std::vector<Origin>{{0, 4}, {0, 2}, {2, 4}, {2, 2}, {4, 4}, {4, 2}}));
}

TEST(NearestNeighbourTest, refusesAnEmptySize) {
    const RasterImage stored = numberedPicture(2, 2);
    EXPECT_THROW(resampleNearest(OrientedView(viewOf(stored), 1), 0, 1), std::invalid_argument);
}

}  // namespace
}  // namespace quorvel
