#include "client/shell/window/HelpViewer.h"

#include "client/shell/ChmFile.h"

#include <QTemporaryDir>
#include <fstream>
#include <gtest/gtest.h>
#include <string>

namespace {

const std::string kHelp = std::string(KORVANEL_DIST_DIR) + "/help.chm";

TEST(ChmFile, ReadsTheBuiltHelpFile)
{
    ChmFile chm;
    ASSERT_TRUE(chm.Open(kHelp));
    EXPECT_EQ(chm.DefaultTopic(), "/index.html");
    std::string page;
    ASSERT_TRUE(chm.Read("/login.html", page));
    EXPECT_NE(page.find("记住密码"), std::string::npos);
    EXPECT_FALSE(chm.Read("/missing.html", page));
}

TEST(ChmFile, RefusesWhatIsNotACompiledHelpFile)
{
    QTemporaryDir dir;
    const std::string fake = dir.path().toStdString() + "/help.chm";
    std::ofstream(fake) << "<html>not compiled</html>";
    ChmFile chm;
    EXPECT_FALSE(chm.Open(fake));
    EXPECT_FALSE(chm.Open(dir.path().toStdString() + "/none.chm"));
    std::string page;
    EXPECT_FALSE(chm.Read("/index.html", page));
}

TEST(HelpViewer, ShowsTheDefaultTopic)
{
    HelpViewer viewer;
    ASSERT_TRUE(viewer.OpenFile(kHelp));
    EXPECT_EQ(viewer.CurrentPage(), QStringLiteral("/index.html"));
    EXPECT_TRUE(viewer.PageText().contains(QStringLiteral("ADSL拨号客户端帮助")));
    EXPECT_FALSE(viewer.OpenFile("/nonexistent/help.chm"));
}

} // namespace
