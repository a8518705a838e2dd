#include "client/panel/window/ThemeIcons.h"

#include "tests/panel/PanelTestDoubles.h"

#include <gtest/gtest.h>

using namespace paneltest;

namespace {

TEST(ThemeIcons, ExistingPathsGetTheirTypesIconInBothSizes)
{
    TempFolder dir;
    ThemeIcons icons;
    const IconIndex text = icons.IconFor(dir.File("a.txt", "text"));
    const IconIndex folder = icons.IconFor(dir.Folder("Music"));
    ASSERT_TRUE(text && folder);
    EXPECT_EQ(*text, 0);
    EXPECT_EQ(*folder, 1);
    EXPECT_EQ(icons.Small(*text).size(), QSize(16, 16));
    EXPECT_EQ(icons.Large(*folder).size(), QSize(32, 32));
    EXPECT_FALSE(icons.IconFor(dir.Path() + "/missing.txt"));
    EXPECT_FALSE(icons.IconFor(""));
    EXPECT_EQ(icons.Count(), 2); // nothing added for a path without an icon
    const int web = icons.WebPageIcon();
    EXPECT_EQ(web, 2);
    EXPECT_FALSE(icons.Large(web).isNull());
    EXPECT_TRUE(icons.Small(99).isNull());
}

TEST(ThemeIcons, TypesHaveDifferentIcons)
{
    TempFolder dir;
    const QIcon text = ThemeIcons::FileIcon(QString::fromStdString(dir.File("a.txt", "text")));
    const QIcon folder = ThemeIcons::FileIcon(QString::fromStdString(dir.Folder("f")));
    EXPECT_NE(text.pixmap(32, 32).toImage(), folder.pixmap(32, 32).toImage());
}

} // namespace
