#include "client/panel/AddDialogRules.h"
#include "client/panel/DropRules.h"
#include "tests/panel/PanelTestDoubles.h"

#include <gtest/gtest.h>

using namespace cp936::literals;
using namespace paneltest;
using panelmenu::Entry;

namespace {

class PanelCommands : public ::testing::Test, public PanelFixture
{
protected:
    void SetUp() override
    {
        drives.drives = {"/", dir.Path()};
        panel.Start();
    }
    void RightClick(BarHit::Kind kind, int index, Entry entry)
    {
        panel.ContextMenu({kind, index});
        panel.Command(entry);
    }
    void AddGroups(int count)
    {
        for (int i = 0; i < count; ++i) {
            view.group = "g" + std::to_string(i);
            RightClick(BarHit::kNothing, -1, panelmenu::kAddGroup);
        }
    }
};

TEST_F(PanelCommands, StartShowsMyComputerWithTheDrivesAndCommonSoftware)
{
    const OutBarModel& bar = panel.Bar();
    ASSERT_EQ(bar.FolderCount(), 2);
    EXPECT_EQ(bar.Folder(0).label, "我的电脑"_gbk);
    EXPECT_EQ(bar.Folder(1).label, "常用软件"_gbk);
    EXPECT_EQ(bar.SelectedFolder(), 0);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"/", dir.Path()}));
    EXPECT_TRUE(bar.SmallIconView());
}

TEST(PanelStart, AFloppyComesFirstAndDrivesWithoutAnIconAreLeftOut)
{
    PanelFixture f;
    f.drives.drives = {"/", "/nowhere-mounted"};
    f.drives.floppy = "/media/floppy0";
    f.icons.extra = {"/media/floppy0"};
    f.panel.Start();
    EXPECT_EQ(f.Labels(), (std::vector<std::string>{"软驱"_gbk, "/"}));
    EXPECT_EQ(f.panel.Bar().Item(0).target, "/media/floppy0");
}

TEST_F(PanelCommands, ANinthGroupIsRefusedAfterTheNameWasEntered)
{
    AddGroups(6);
    EXPECT_EQ(panel.Bar().FolderCount(), 8);
    EXPECT_TRUE(messages.All().empty());
    view.group = "ninth";
    RightClick(BarHit::kNothing, -1, panelmenu::kAddGroup);
    EXPECT_EQ(panel.Bar().FolderCount(), 8);
    ASSERT_EQ(messages.All().size(), 1u);
    EXPECT_EQ(messages.All()[0].text, "分组最多不能超过8个！");
    EXPECT_EQ(messages.All()[0].caption, "提示");
    EXPECT_EQ(messages.All()[0].icon, sys::MbIcon::Information);
}

TEST_F(PanelCommands, EveryCommandWritesAndShowsTheFolderAgain)
{
    AddGroups(1);
    view.group.reset(); // cancelled
    panel.Bar().SelectFolder(1, false);
    std::filesystem::remove(settings);
    RightClick(BarHit::kNothing, -1, panelmenu::kAddGroup);
    EXPECT_TRUE(std::filesystem::exists(settings));
    EXPECT_EQ(panel.Bar().SelectedFolder(), 1);
    RightClick(BarHit::kNothing, -1, panelmenu::kLargeIcons);
    EXPECT_FALSE(panel.Bar().SmallIconView());
    EXPECT_NE(ReadBytes(settings).find("IsSmallIconView=0"), std::string::npos);
}

TEST_F(PanelCommands, DeletingAGroupAsksFirst)
{
    AddGroups(2); // folders 2 and 3
    panel.ContextMenu({BarHit::kFolderButton, 2});
    EXPECT_EQ(panel.Bar().SelectedFolder(), 2);
    panel.Command(panelmenu::kDeleteGroup); // answered No
    EXPECT_EQ(panel.Bar().FolderCount(), 4);
    ASSERT_EQ(messages.All().size(), 1u);
    EXPECT_EQ(messages.All()[0].text, "删除该分组会将其包含的所有栏目\n一并删除，确定是否继续?");
    EXPECT_EQ(messages.All()[0].buttons, sys::MbButtons::YesNo);
    EXPECT_EQ(messages.All()[0].icon, sys::MbIcon::Question);

    messages.answers = {sys::MbAnswer::Yes};
    RightClick(BarHit::kFolderButton, 2, panelmenu::kDeleteGroup);
    ASSERT_EQ(panel.Bar().FolderCount(), 3);
    EXPECT_EQ(panel.Bar().Folder(2).label, "g1");
    EXPECT_EQ(panel.Bar().SelectedFolder(), 1); // the folder before the removed one

    messages.answer = sys::MbAnswer::Yes;
    RightClick(BarHit::kFolderButton, 1, panelmenu::kDeleteGroup); // "常用软件" stays
    EXPECT_EQ(panel.Bar().FolderCount(), 3);
}

TEST_F(PanelCommands, AddingAFileTakesTheLastPartAsLabel)
{
    const std::string file = dir.File("tools/run.sh");
    panel.Bar().SelectFolder(1, false);
    view.file = file;
    RightClick(BarHit::kNothing, -1, panelmenu::kAddFile);
    view.file = "/";
    RightClick(BarHit::kNothing, -1, panelmenu::kAddFile);
    view.file = dir.Path() + "/missing";
    RightClick(BarHit::kNothing, -1, panelmenu::kAddFile); // no icon: nothing, silently
    ASSERT_EQ(Labels(), (std::vector<std::string>{"run.sh", "/"}));
    EXPECT_EQ(panel.Bar().Item(0).target, file);
    EXPECT_EQ(panel.Bar().Item(0).workingDir, file);
    EXPECT_TRUE(panel.Bar().Item(0).parameters.empty());
    EXPECT_TRUE(messages.All().empty());
}

TEST_F(PanelCommands, AddingAWebPageUsesTheWebIcon)
{
    panel.Bar().SelectFolder(1, false);
    view.webPage = WebPageInput{"站点"_gbk, adddialogs::WebAddress("www.example.org")};
    const int webIcon = icons.next;
    RightClick(BarHit::kNothing, -1, panelmenu::kAddWebPage);
    ASSERT_EQ(panel.Bar().ItemCount(), 1);
    EXPECT_EQ(panel.Bar().Item(0).label, "站点"_gbk);
    EXPECT_EQ(panel.Bar().Item(0).target, "http://www.example.org");
    EXPECT_EQ(panel.Bar().Item(0).image, webIcon);
}

TEST_F(PanelCommands, DeletingADriveItemAsksWithTheNamesAndLastsUntilTheNextStart)
{
    RightClick(BarHit::kItem, 1, panelmenu::kDeleteFile); // No
    ASSERT_EQ(messages.All().size(), 1u);
    EXPECT_EQ(messages.All()[0].text,
              "确定要删除\"我的电脑\"分组中的\n\"" + dir.Path() + "\"栏目吗?");
    EXPECT_EQ(panel.Bar().ItemCount(), 2);
    messages.answers = {sys::MbAnswer::Yes};
    RightClick(BarHit::kItem, 1, panelmenu::kDeleteFile);
    EXPECT_EQ(Labels(), std::vector<std::string>{"/"});

    PanelFixture next;
    next.drives.drives = drives.drives;
    std::filesystem::copy_file(settings, next.settings);
    next.panel.Start();
    EXPECT_EQ(next.Labels(), (std::vector<std::string>{"/", dir.Path()}));
}

TEST_F(PanelCommands, RenameAsksAndThenEditsWhatWasRightClicked)
{
    RightClick(BarHit::kItem, 0, panelmenu::kRename); // No
    EXPECT_TRUE(view.labelEdits.empty());
    messages.answer = sys::MbAnswer::Yes;
    RightClick(BarHit::kItem, 0, panelmenu::kRename);
    RightClick(BarHit::kFolderButton, 1, panelmenu::kRename);
    ASSERT_EQ(view.labelEdits.size(), 2u);
    EXPECT_EQ(view.labelEdits[0], (BarHit{BarHit::kItem, 0}));
    EXPECT_EQ(view.labelEdits[1], (BarHit{BarHit::kFolderButton, 1}));
    EXPECT_EQ(messages.All()[0].text, "是否重新命名该栏目？");
    // The edit ends later: an empty text keeps the label, a text replaces it.
    panel.Bar().SelectFolder(0, false);
    EXPECT_FALSE(panel.Bar().RenameItem(0, ""));
    EXPECT_EQ(panel.Bar().Item(0).label, "/");
    EXPECT_TRUE(panel.Bar().RenameItem(0, "根"_gbk));
    EXPECT_EQ(panel.Bar().Item(0).label, "根"_gbk);
}

TEST_F(PanelCommands, OpeningAnItemThatFailsSaysSo)
{
    panel.Bar().ClickItem(0);
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].target, "/");
    EXPECT_TRUE(messages.All().empty());
    opener.result = false;
    panel.Bar().ClickItem(1);
    ASSERT_EQ(messages.All().size(), 1u);
    EXPECT_EQ(messages.All()[0].text, "无法打开该文件！");
}

TEST_F(PanelCommands, DropsFollowTheDropRules)
{
    const std::string launcher = dir.File("Editor.desktop");
    const std::string program = dir.File("bin/editor");
    const std::string music = dir.Folder("Music");
    const std::string doc = dir.File("notes.v2.txt");
    const std::string noIcon = dir.File("hidden.dat");
    links.links[launcher] = program;
    icons.without = {noIcon};

    panel.Drop({launcher}); // on "我的电脑": nothing
    EXPECT_EQ(panel.Bar().ItemCount(), 2);

    panel.Bar().SelectFolder(1, false);
    std::filesystem::remove(settings);
    panel.Drop({launcher, music, doc, noIcon});
    ASSERT_EQ(Labels(), (std::vector<std::string>{"Editor", "Music", "notes.v2"}));
    EXPECT_EQ(panel.Bar().Item(0).target, program);
    EXPECT_EQ(panel.Bar().Item(1).target, music + "/");
    EXPECT_EQ(panel.Bar().Item(1).workingDir, music + "/");
    EXPECT_EQ(panel.Bar().Item(2).target, doc);
    EXPECT_TRUE(std::filesystem::exists(settings)); // written after the drop
}

TEST(DropRules, ANameWithoutExtensionKeepsTheDroppedPath)
{
    TempFolder dir;
    FakeIcons icons;
    FakeLinks links;
    const std::string link = dir.File("mylink");
    links.links[link] = dir.File("elsewhere.txt");
    auto items = droprules::DroppedItems({link}, links, icons);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].label, "mylink");
    EXPECT_EQ(items[0].target, link);
}

TEST(AddDialogRules, TextsAndAddresses)
{
    EXPECT_EQ(adddialogs::TrimBlanks("  工具 \t"), "工具");
    EXPECT_EQ(adddialogs::GroupNameError(adddialogs::TrimBlanks("   ")),
              "输入的组名不能为空！"_gbk);
    EXPECT_EQ(adddialogs::GroupNameError("g"), "");
    EXPECT_EQ(adddialogs::FilePathError(""), "文件路径不能为空！"_gbk);
    EXPECT_EQ(adddialogs::FilePathError("/a"), "");
    EXPECT_EQ(adddialogs::WebPageError("", "x"), "请填写网站名称！"_gbk);
    EXPECT_EQ(adddialogs::WebPageError("n", ""), "请填写网站地址！"_gbk);
    EXPECT_EQ(adddialogs::WebPageError("n", "x"), "");
    EXPECT_EQ(adddialogs::WebAddress("www.example.org"), "http://www.example.org");
    EXPECT_EQ(adddialogs::WebAddress("http://www.example.org/a"), "http://www.example.org/a");
    EXPECT_EQ(adddialogs::WebAddress("HTTP://x"), "http://HTTP://x"); // compared byte for byte
    EXPECT_EQ(adddialogs::WebAddress("https://x"), "https://x"); // a secure address stays whole
}

// The quick compare against the plain reading of a prefix, on texts at and
// around the prefixes' lengths.
TEST(AddDialogRules, WebAddressesAreTheirPrefixByteForByte)
{
    const std::string_view texts[] = {
        "",         "h",         "http",      "http:",     "http:/",    "http://",
        "http://x", "https",     "https:",    "https:/",   "https://",  "https://x",
        "httpx://", "httpsx://", "HTTP://x",  "Http://x",  "http:\\x",  "http//x",
        "https//x", "ftp://x",   " http://x", "/http://x", "httq://x",  "http:/:/x",
        "htts://x", "httpss://", "http:///",  "https:x//", "https:///", "https:\\x"};
    for (std::string_view text : texts) {
        const bool plain = text.starts_with("http://") || text.starts_with("https://");
        EXPECT_EQ(adddialogs::IsWebAddress(text), plain) << text;
        // Bytes past the text do not count.
        const std::string longer = std::string(text) + "://more";
        EXPECT_EQ(adddialogs::IsWebAddress(std::string_view(longer.data(), text.size())), plain)
            << text;
    }
}

} // namespace
