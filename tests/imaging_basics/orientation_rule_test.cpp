#include "imaging_basics/orientation_rule.hpp"

#include <gtest/gtest.h>

namespace imaging_basics {
namespace {

TEST(OrientationRule, CanonAndNikonInAnyCaseAnywhereInTheMakerText) {
    const std::vector<std::pair<std::string_view, bool>> cases = {
        {"Canon", true},
        {"NIKON CORPORATION", true},
        {"Nikon", true},
        {"  canon  ", true},
        {"CANON INC.", true},
        {"Eastman Kodak Company, for Nikon", true},
        {std::string_view("Canon\0", 6), true},
        {"Apple", false},
        {"SAMSUNG            ", false},
        {"NIKO", false},  // shorter than either name: never a match
        {"Can on", false},
        {"", false},
        {"ÉCANON", true},  // letters outside ASCII around it do not matter
    };
    for (const auto& [maker, expected] : cases) {
        SCOPED_TRACE(maker);
        EXPECT_EQ(isCanonOrNikon(maker), expected);
    }
}

TEST(OrientationRule, TurnsOnlyTheHalfAndQuarterTurns) {
    const std::vector<std::pair<std::int64_t, int>> cases = {
        {3, 180}, {6, 90}, {8, 270},                          // turned
        {1, 0},   {2, 0},  {4, 0},   {5, 0},         {7, 0},  // upright, or mirrored: left as stored
        {0, 0},   {9, 0},  {-6, 0},  {65536 + 6, 0},          // outside the standard
    };
    for (const auto& [orientation, degrees] : cases) {
        SCOPED_TRACE(orientation);
        EXPECT_EQ(uprightTurnDegrees(orientation), degrees);
    }
}

}  // namespace
}  // namespace imaging_basics
