#include "client/common/CLinkLabel.h"
#include "client/panel/window/CContactPage.h"
#include "client/panel/window/CServicesPage.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/system/ProgramFolder.h"
#include "tests/panel/PanelTestDoubles.h"

#include <QCursor>
#include <QElapsedTimer>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace cp936::literals;
using namespace paneltest;

namespace {

// A program folder whose Korvanel.ini names the links.
class SidePages : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sys::SetProgramFolderForTesting(dir.Path() + "/");
        const std::string ini = dir.Path() + "/Korvanel.ini";
        const std::pair<const char*, std::string> values[] = {
            {"BroadbandPortal", "http://nav.test/"},     {"MakerSite", "http://maker.test/"},
            {"NetPhone", "http://phone.test/?client=k"}, {"CompanyName", "测试公司"_gbk},
            {"SupportEmail", "help@maker.test"},
        };
        for (const auto& [key, value] : values)
            ASSERT_TRUE(profile::WritePrivateProfileString("Links", key, value, ini));
    }
    void TearDown() override { sys::SetProgramFolderForTesting(""); }

    TempFolder dir;
    RecordingDesktop desktop;
};

TEST_F(SidePages, EachServiceLinkOpensItsAddress)
{
    CServicesPage page(desktop);
    page.resize(240, 320);
    page.show();
    EXPECT_EQ(page.NavigationLink()->text(), QStringLiteral("宽带导航"));
    EXPECT_EQ(page.MakerLink()->text(), QStringLiteral("岚桥科技"));
    EXPECT_EQ(page.PhoneLink()->text(), QStringLiteral("网络电话"));
    for (CLinkLabel* link : {page.NavigationLink(), page.MakerLink(), page.PhoneLink()})
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(desktop.opened, (std::vector<std::string>{"http://nav.test/", "http://maker.test/",
                                                        "http://phone.test/?client=k"}));
}

TEST_F(SidePages, TheContactLinksOpenTheSiteAndTheMail)
{
    CContactPage page(desktop);
    page.resize(240, 320);
    page.show();
    EXPECT_EQ(page.Slogan()->text(), QStringLiteral("有线宽带，无限沟通！"));
    EXPECT_EQ(page.Slogan()->font().pixelSize(), 16);
    EXPECT_EQ(page.Slogan()->font().weight(), QFont::Bold);
    EXPECT_EQ(page.Slogan()->palette().color(QPalette::WindowText), QColor(3, 26, 114));
    EXPECT_EQ(page.EmailLink()->font().pixelSize(), 14);
    EXPECT_EQ(page.CompanyLink()->text(), QStringLiteral("测试公司"));
    EXPECT_EQ(page.EmailLink()->text(), QStringLiteral("help@maker.test"));
    QTest::mouseClick(page.CompanyLink(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(page.EmailLink(), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(desktop.opened,
              (std::vector<std::string>{"http://maker.test/", "mailto:help@maker.test"}));
}

TEST_F(SidePages, DefaultsWithoutSettings)
{
    sys::SetProgramFolderForTesting(dir.Path() + "/empty/");
    CServicesPage services(desktop);
    CContactPage contact(desktop);
    QTest::mouseClick(services.PhoneLink(), Qt::LeftButton, {}, QPoint(5, 5));
    QTest::mouseClick(contact.EmailLink(), Qt::LeftButton, {}, QPoint(5, 5));
    ASSERT_EQ(desktop.opened.size(), 2u);
    EXPECT_NE(desktop.opened[0].find('?'), std::string::npos); // the query names the client
    EXPECT_EQ(desktop.opened[1].rfind("mailto:", 0), 0u);
    EXPECT_FALSE(contact.CompanyLink()->text().isEmpty());
}

TEST_F(SidePages, HoverTurnsRedAndBackWithinATenthOfASecond)
{
    CServicesPage page(desktop);
    page.resize(240, 320);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    CLinkLabel* link = page.MakerLink();
    QCursor::setPos(link->mapToGlobal(QPoint(5, 5)));
    QTest::mouseMove(link, QPoint(5, 5));
    EXPECT_TRUE(link->Hovered());
    QCursor::setPos(page.mapToGlobal(QPoint(230, 310)));
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !link->Hovered(); }, 1000));
    // One tick of the 100 ms timer, with room for a busy machine.
    EXPECT_LE(clock.elapsed(), 250);
}

} // namespace
