#include "client/common/CPageTabCtrl.h"

#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

namespace {

TEST(PageTabCtrl, RefusesTheSeventeenthPage)
{
    CPageTabCtrl tabs;
    for (int i = 0; i < CPageTabCtrl::kMaxPages; ++i)
        ASSERT_TRUE(tabs.AddPage(QString::number(i), new QWidget)) << i;
    auto* extra = new QWidget;
    EXPECT_FALSE(tabs.AddPage(QStringLiteral("17"), extra));
    delete extra; // refused, so still ours
    EXPECT_EQ(tabs.PageCount(), 16);
    EXPECT_FALSE(tabs.AddPage(QStringLiteral("null"), nullptr));
}

TEST(PageTabCtrl, PlacesPagesUnderTheTabsAndShowsTheFirst)
{
    CPageTabCtrl tabs;
    tabs.resize(400, 300);
    for (const char* caption : {"连接", "运行", "升级"})
        tabs.AddPage(QString::fromUtf8(caption), new QWidget);
    tabs.CreatePages();
    tabs.show();
    ASSERT_EQ(tabs.TabBar()->count(), 3);
    EXPECT_EQ(tabs.TabBar()->tabText(1).toStdString(), "运行");

    const QRect first = tabs.TabBar()->tabRect(0).translated(tabs.TabBar()->pos());
    const QRect page = tabs.Page(0)->geometry();
    EXPECT_EQ(page.left(), first.left());
    EXPECT_EQ(page.top(), first.bottom() + 2);
    EXPECT_EQ(page.right(), tabs.width() - 3);
    EXPECT_EQ(page.bottom(), tabs.height() - 3);

    EXPECT_TRUE(tabs.Page(0)->isVisible());
    EXPECT_FALSE(tabs.Page(1)->isVisible());
    EXPECT_FALSE(tabs.Page(2)->isVisible());
    EXPECT_EQ(tabs.CurrentPage(), 0);
}

TEST(PageTabCtrl, ClickingATabSwitchesThePage)
{
    CPageTabCtrl tabs;
    tabs.resize(400, 300);
    for (int i = 0; i < 3; ++i)
        tabs.AddPage(QString::number(i), new QWidget);
    tabs.CreatePages();
    tabs.show();
    QTabBar* bar = tabs.TabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(tabs.CurrentPage(), 2);
    EXPECT_FALSE(tabs.Page(0)->isVisible());
    EXPECT_TRUE(tabs.Page(2)->isVisible());

    // Clicking the tab on show changes nothing.
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(2).center());
    EXPECT_EQ(tabs.CurrentPage(), 2);
    EXPECT_TRUE(tabs.Page(2)->isVisible());
}

} // namespace
