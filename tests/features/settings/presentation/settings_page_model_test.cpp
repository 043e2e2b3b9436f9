/*
 * Checks that the settings page shows one or two columns by its width, and signals a change of
 * that number, not of the width.
 */
#include "src/features/settings/presentation/settings_page_model.hpp"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace quorvel::test {
namespace {

TEST(SettingsPageModelTest, TwoColumnsOnlyAboveNineHundredPixels) {
    struct Case {
        qreal width;
        int columns;
    };
    // The limit itself still gives one column, and half a pixel more gives two.
    for (const Case& c : {Case{0, 1}, Case{640, 1}, Case{899.5, 1}, Case{900, 1}, Case{900.5, 2},
                          Case{901, 2}, Case{1000, 2}, Case{2560, 2}}) {
        SCOPED_TRACE(c.width);
        EXPECT_EQ(SettingsPageModel::columnCountFor(c.width), c.columns);
    }
}

TEST(SettingsPageModelTest, TellsWhenTheColumnCountChanges) {
    SettingsPageModel page;
    QSignalSpy columns(&page, &SettingsPageModel::columnCountChanged);
    // The page starts with one column, so neither width signals; later only 901 and the return to
    // 900 do.
    page.setAvailableWidth(640);
    page.setAvailableWidth(900);
    EXPECT_EQ(columns.count(), 0);
    page.setAvailableWidth(901);
    EXPECT_EQ(page.columnCount(), 2);
    page.setAvailableWidth(1200);
    EXPECT_EQ(columns.count(), 1);
    page.setAvailableWidth(900);
    EXPECT_EQ(page.columnCount(), 1);
    EXPECT_EQ(columns.count(), 2);
}

}  // namespace
}  // namespace quorvel::test
