#include "client/panel/PanelSettings.h"

#include "platform/profile/PrivateProfile.h"
#include "tests/panel/PanelTestDoubles.h"

#include <gtest/gtest.h>

using namespace cp936::literals;
using namespace paneltest;

namespace {

const std::string kFirstStart = "[Status]\r\nActiveFolder=0\r\nIsSmallIconView=1\r\n"
                                "FolderCount=2\r\n[Folder]\r\n1=" +
                                "常用软件"_gbk + "\r\n[ItemCount]\r\n1=0\r\n";

TEST(PanelSettings, FirstStartWritesTheDefaultsByteForByte)
{
    PanelFixture f;
    f.panel.Start();
    EXPECT_EQ(ReadBytes(f.settings), kFirstStart);
}

TEST(PanelSettings, AMissingOrEmptyFileGivesTheDefaults)
{
    for (bool empty : {false, true}) {
        PanelFixture f;
        if (empty)
            f.dir.File("Settings.ini");
        f.panel.Start();
        const OutBarModel& bar = f.panel.Bar();
        ASSERT_EQ(bar.FolderCount(), 2);
        EXPECT_EQ(bar.Folder(1).label, "常用软件"_gbk);
        EXPECT_TRUE(bar.Folder(1).items.empty());
        EXPECT_TRUE(bar.SmallIconView());
        EXPECT_EQ(bar.SelectedFolder(), 0);
        EXPECT_EQ(ReadBytes(f.settings), kFirstStart);
    }
}

// A bar with groups, items of every kind and the large view.
void Arrange(PanelFixture& f, const std::string& longPath)
{
    f.panel.Start();
    OutBarModel& bar = f.panel.Bar();
    bar.AddFolder("工具"_gbk);
    bar.SelectFolder(1, false);
    f.dir.File("文档.txt");
    bar.AppendItem(CBarItem::Make(0, "文档"_gbk, f.dir.Path() + "/" + "文档.txt"_gbk));
    bar.AppendItem(CBarItem::Make(0, "站点"_gbk, "http://www.example.org/"));
    bar.SelectFolder(2, false);
    bar.AppendItem(CBarItem::Make(0, "long", longPath));
    bar.AppendItem(CBarItem::Make(0, "", f.dir.Folder("nolabel") + "/"));
    bar.SetSmallIconView(false);
    bar.SelectFolder(2, false);
}

std::string LongPath(const TempFolder& dir)
{
    std::string path = dir.Path();
    for (int i = 0; i < 6; ++i)
        path += "/" + std::string(60, static_cast<char>('a' + i));
    return dir.File(path.substr(dir.Path().size() + 1) + "/file.bin");
}

TEST(PanelSettings, AWrittenLayoutReloadsToTheSameBar)
{
    PanelFixture f;
    const std::string longPath = LongPath(f.dir);
    ASSERT_GT(longPath.size(), 300u);
    Arrange(f, longPath);
    ASSERT_TRUE(f.panel.Write());
    EXPECT_EQ(f.panel.Bar().SelectedFolder(), 2); // writing keeps the shown folder

    PanelFixture again;
    std::filesystem::copy_file(f.settings, again.settings);
    again.panel.Start();
    const OutBarModel& a = f.panel.Bar();
    const OutBarModel& b = again.panel.Bar();
    ASSERT_EQ(b.FolderCount(), a.FolderCount());
    EXPECT_FALSE(b.SmallIconView());
    EXPECT_EQ(b.SelectedFolder(), 0); // the panel always opens on "我的电脑"
    for (int n = 1; n < a.FolderCount(); ++n) {
        EXPECT_EQ(b.Folder(n).label, a.Folder(n).label);
        ASSERT_EQ(b.Folder(n).items.size(), a.Folder(n).items.size()) << n;
        for (std::size_t i = 0; i < a.Folder(n).items.size(); ++i) {
            const CBarItem& x = a.Folder(n).items[i];
            const CBarItem& y = b.Folder(n).items[i];
            EXPECT_EQ(y.label, x.label.empty() ? x.workingDir : x.label);
            EXPECT_EQ(y.target, x.target); // the long path whole
            EXPECT_EQ(y.workingDir, x.workingDir);
            EXPECT_TRUE(y.parameters.empty());
        }
    }
    // The stored active folder is selected by the load itself.
    OutBarModel loaded;
    loaded.AddFolder("我的电脑"_gbk);
    loaded.AddFolder("常用软件"_gbk);
    FakeIcons icons;
    panelsettings::Load(loaded, icons, f.settings);
    EXPECT_EQ(loaded.SelectedFolder(), 2);
}

// The same file as one WritePrivateProfileString per key, in the order of
// the layout's table, on a file that already holds other text.
TEST(PanelSettings, TheBatchedWriteGivesTheFileOfThePerKeyWrites)
{
    PanelFixture f;
    const std::string longPath = LongPath(f.dir);
    Arrange(f, longPath);
    const std::string start =
        "; kept\r\n[Status]\r\nActiveFolder=1\r\nOther=x\r\n\r\n[2]\r\n9=old\r\n";
    std::ofstream(f.settings, std::ios::binary | std::ios::trunc) << start;
    ASSERT_TRUE(f.panel.Write());
    const std::string batched = ReadBytes(f.settings);

    std::ofstream(f.settings, std::ios::binary | std::ios::trunc) << start;
    const OutBarModel& bar = f.panel.Bar();
    auto put = [&](const std::string& s, const std::string& k, const std::string& v) {
        ASSERT_TRUE(profile::WritePrivateProfileString(s, k, v, f.settings));
    };
    put("Status", "ActiveFolder", "2");
    put("Status", "IsSmallIconView", "0");
    put("Status", "FolderCount", "3");
    put("Folder", "1", "常用软件"_gbk);
    put("Folder", "2", "工具"_gbk);
    put("ItemCount", "1", "2");
    put("ItemCount", "2", "2");
    for (int n = 1; n <= 2; ++n)
        for (std::size_t i = 0; i < bar.Folder(n).items.size(); ++i) {
            const CBarItem& item = bar.Folder(n).items[i];
            const std::string key = std::to_string(i + 1);
            put(std::to_string(n), key, item.label.empty() ? item.workingDir : item.label);
            put(std::to_string(n), key + "n", item.workingDir);
        }
    EXPECT_EQ(batched, ReadBytes(f.settings));
    EXPECT_NE(batched.find("; kept\r\n"), std::string::npos);
    EXPECT_NE(batched.find("9=old"), std::string::npos);
}

TEST(PanelSettings, KeysOfADeletedGroupStayAndAreNotRead)
{
    PanelFixture f;
    f.panel.Start();
    OutBarModel& bar = f.panel.Bar();
    bar.AddFolder("gone");
    bar.SelectFolder(2, false);
    bar.AppendItem(CBarItem::Make(0, "x", f.dir.File("x.txt")));
    ASSERT_TRUE(f.panel.Write());
    f.messages.answer = sys::MbAnswer::Yes;
    f.panel.ContextMenu({BarHit::kFolderButton, 2});
    f.panel.Command(panelmenu::kDeleteGroup);
    ASSERT_EQ(bar.FolderCount(), 2);

    const std::string bytes = ReadBytes(f.settings);
    EXPECT_NE(bytes.find("2=gone"), std::string::npos);
    EXPECT_NE(bytes.find("[2]\r\n1=x\r\n"), std::string::npos);
    EXPECT_NE(bytes.find("FolderCount=2"), std::string::npos);

    PanelFixture again;
    std::filesystem::copy_file(f.settings, again.settings);
    again.panel.Start();
    EXPECT_EQ(again.panel.Bar().FolderCount(), 2);
}

TEST(PanelSettings, ItemsWithoutAnIconAreSkippedAndCountsBoundTheReads)
{
    PanelFixture f;
    const std::string file = f.dir.File("here.txt");
    std::ofstream(f.settings, std::ios::binary)
        << "[Status]\r\nFolderCount=2\r\nIsSmallIconView=0\r\n[Folder]\r\n1=" + "常用软件"_gbk +
               "\r\n[ItemCount]\r\n1=2\r\n[1]\r\n1=gone\r\n1n=/no/such/file\r\n2=here\r\n2n=" +
               file + "\r\n3=beyond\r\n3n=" + file + "\r\n";
    f.panel.Start();
    f.panel.Bar().SelectFolder(1, false);
    EXPECT_EQ(f.Labels(), std::vector<std::string>{"here"});
    EXPECT_FALSE(f.panel.Bar().SmallIconView());
}

TEST(PanelSettings, AForeignFirstFolderMakesRoomForCommonSoftware)
{
    PanelFixture f;
    std::ofstream(f.settings, std::ios::binary)
        << "[Status]\r\nFolderCount=2\r\n[Folder]\r\n1=mine\r\n[ItemCount]\r\n1=0\r\n";
    f.panel.Start();
    const OutBarModel& bar = f.panel.Bar();
    ASSERT_EQ(bar.FolderCount(), 3);
    EXPECT_EQ(bar.Folder(1).label, "常用软件"_gbk);
    EXPECT_EQ(bar.Folder(2).label, "mine");
}

TEST(PanelSettings, ADamagedCountDoesNotStallTheStart)
{
    PanelFixture f;
    std::ofstream(f.settings, std::ios::binary)
        << "[Status]\r\nFolderCount=2\r\n[Folder]\r\n1=" + "常用软件"_gbk +
               "\r\n[ItemCount]\r\n1=2147483647\r\n";
    f.panel.Start();
    f.panel.Bar().SelectFolder(1, false);
    EXPECT_EQ(f.panel.Bar().ItemCount(), 0);
}

} // namespace
