/*
 * Checks how the bar's layout is saved to an INI file and loaded back, using real files in
 * temporary folders. The stricter tests compare two routes to one result: panelsettings::Write
 * against one profile write per key, byte for byte, and panelsettings::Load against LoadByLookups,
 * by the resulting bar and the icons asked for. The panel tests start a fixture's panel before
 * they touch its bar, and a second fixture learns of the first one's layout through a copy of its
 * file. Folder 0 has no name, item count or items in the file; it shows up there just in
 * FolderCount and as a possible ActiveFolder.
 */
#include "client/panel/PanelSettings.h"

#include "client/panel/DropRules.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/profile/ProfileText.h"
#include "tests/panel/PanelTestDoubles.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <random>

using namespace cp936::literals;
using namespace paneltest;

namespace {

// FolderCount includes folder 0, so 2 means folder 0 plus the one group named under [Folder]. That
// group is empty, so there is an ItemCount entry of 0 and no [1] section at all.
const std::string kFirstStart = "[Status]\r\nActiveFolder=0\r\nIsSmallIconView=1\r\n"
                                "FolderCount=2\r\n[Folder]\r\n1=" +
                                "常用软件"_gbk + "\r\n[ItemCount]\r\n1=0\r\n";

// No Write is called here, so Start itself has to leave the file on disk. Comparing raw bytes also
// fixes the CRLF breaks, the order of the sections and the GBK form of the label.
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
        // An ASSERT rather than an EXPECT, because the lines below index folder 1 and need it to
        // exist.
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
    // Start comes first because it creates the default group as folder 1. The group added next
    // therefore becomes folder 2, and the tests that call this rely on those numbers.
    f.panel.Start();
    OutBarModel& bar = f.panel.Bar();
    bar.AddFolder("工具"_gbk);
    // AppendItem takes no folder number and adds to the selected folder, so a SelectFolder has to
    // come before the items of each group.
    bar.SelectFolder(1, false);
    // The target needs to exist when the layout is loaded again, because the load drops an item
    // for which no icon is found.
    f.dir.File("文档.txt");
    bar.AppendItem(CBarItem::Make(0, "文档"_gbk, f.dir.Path() + "/" + "文档.txt"_gbk));
    bar.AppendItem(CBarItem::Make(0, "站点"_gbk, "http://www.example.org/"));
    bar.SelectFolder(2, false);
    bar.AppendItem(CBarItem::Make(0, "long", longPath));
    // An item without a label: the write stores its working folder in the label's place, and the
    // tests below expect that text after a reload.
    bar.AppendItem(CBarItem::Make(0, "", f.dir.Folder("nolabel") + "/"));
    bar.SetSmallIconView(false);
    // Leaves folder 2 shown, which becomes the ActiveFolder=2 that the callers look for in the
    // file.
    bar.SelectFolder(2, false);
}

// Builds a path of six nested folders with names of 60 characters. That adds 6 * 61 = 366
// characters to the temporary folder's own path before the file name, so the result passes 300
// wherever the temporary folder lies, while each single name stays short.
std::string LongPath(const TempFolder& dir)
{
    std::string path = dir.Path();
    for (int i = 0; i < 6; ++i)
        path += "/" + std::string(60, static_cast<char>('a' + i));
    // File takes a name relative to the temporary folder, so the folder's path and the slash after
    // it are cut off again.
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
    // The copy has to be in place before Start, which reads the file. The first fixture stays
    // alive to the end of the test, since its temporary folder holds the targets that the second
    // panel needs icons for.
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
            // The file has two keys per item, the label and, with an "n" added, the working
            // folder. An empty label therefore comes back as the working folder's text, and the
            // target is rebuilt from the "n" key.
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
    // One key that the write replaces, ActiveFolder, among text it has to leave alone: a comment,
    // an unknown key, a blank line, and a key 9 in section [2], beyond that group's two items.
    const std::string start =
        "; kept\r\n[Status]\r\nActiveFolder=1\r\nOther=x\r\n\r\n[2]\r\n9=old\r\n";
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // the write opens the same file.
    std::ofstream(f.settings, std::ios::binary | std::ios::trunc) << start;
    ASSERT_TRUE(f.panel.Write());
    const std::string batched = ReadBytes(f.settings);

    // Puts the same starting text back, so that both routes begin from equal bytes and a
    // difference at the end comes from the writing alone.
    std::ofstream(f.settings, std::ios::binary | std::ios::trunc) << start;
    const OutBarModel& bar = f.panel.Bar();
    // The ASSERT inside returns from the lambda and not from the test: after a failed write the
    // remaining keys are still written and the byte comparison still runs.
    auto put = [&](std::string_view s, std::string_view k, std::string_view v) {
        ASSERT_TRUE(profile::WritePrivateProfileString(s, k, v, f.settings));
    };
    // The values are spelled out for the bar that Arrange leaves: folder 2 shown, the large view,
    // three folders counting folder 0, and two items in each of the two groups.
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
            // Items count from 0 in the model and from 1 in the file: the first item of folder 2
            // is stored in section [2] under the keys "1" and "1n".
            const std::string key = std::to_string(i + 1);
            put(std::to_string(n), key, item.label.empty() ? item.workingDir : item.label);
            put(std::to_string(n), key + "n", item.workingDir);
        }
    EXPECT_EQ(batched, ReadBytes(f.settings));
    // Equal files could both have lost the earlier text, so its survival is checked separately.
    EXPECT_NE(batched.find("; kept\r\n"), std::string::npos);
    EXPECT_NE(batched.find("9=old"), std::string::npos);
}

// One WritePrivateProfileString per key of the layout's table, in its order.
void WriteKeyByKey(const OutBarModel& bar, const std::string& path)
{
    // As in the test above, a failed ASSERT leaves the lambda and not the function around it.
    auto put = [&](const std::string& s, const std::string& k, std::string_view v) {
        ASSERT_TRUE(profile::WritePrivateProfileString(s, k, v, path));
    };
    const int folders = bar.FolderCount();
    put("Status", "ActiveFolder", std::to_string(bar.SelectedFolder()));
    put("Status", "IsSmallIconView", bar.SmallIconView() ? "1" : "0");
    put("Status", "FolderCount", std::to_string(folders));
    // Three separate loops, because the order of the writes decides where new keys land. With two
    // groups the order is both names, both counts, the items of group 1, then the items of group
    // 2. Folder 0 is skipped, having no name or items in the file.
    for (int n = 1; n < folders; ++n)
        put("Folder", std::to_string(n), bar.Folder(n).label);
    for (int n = 1; n < folders; ++n)
        put("ItemCount", std::to_string(n), std::to_string(bar.Folder(n).items.size()));
    for (int n = 1; n < folders; ++n)
        for (std::size_t i = 0; i < bar.Folder(n).items.size(); ++i) {
            const CBarItem& item = bar.Folder(n).items[i];
            const std::string key = std::to_string(i + 1);
            put(std::to_string(n), key, item.label.empty() ? item.workingDir : item.label);
            put(std::to_string(n), key + "n", item.workingDir);
        }
}

// The saves after a run of commands, each over the file the save before
// left, as the client makes them: items added, moved and removed, groups
// renamed, added and deleted, the view changed.
TEST(PanelSettings, EverySaveAfterCommandsGivesTheFileOfThePerKeyWrites)
{
    // Neither file exists at first. Each is then written over again by its own route, so what one
    // save leaves behind is the next one's starting text.
    TempFolder dir;
    const std::string batched = dir.Path() + "/batched.ini";
    const std::string single = dir.Path() + "/single.ini";
    OutBarModel bar;
    bar.AddFolder("我的电脑"_gbk);
    // Also leaves the filled folder selected, which changes the ActiveFolder value that the next
    // save writes.
    auto fill = [&bar](int folder, int items, const std::string& tag) {
        bar.SelectFolder(folder, false);
        for (int i = 0; i < items; ++i)
            bar.AppendItem(CBarItem::Make(0, tag + std::to_string(i),
                                          "/home/u/" + tag + "/" + std::to_string(i)));
    };
    // The commands share one bar and run in the order listed. The folder and item numbers in each
    // depend on what the ones before it left, so inserting or moving an entry shifts the meaning
    // of the later ones.
    const std::vector<std::pair<const char*, std::function<void()>>> commands = {
        {"first save",
         [&] {
             bar.AddFolder("常用软件"_gbk);
             bar.AddFolder("工具"_gbk);
             fill(1, 12, "a");
             fill(2, 3, "b");
         }},
        {"the same again",
         [] {
         }},
        {"items added",
         [&] {
             // Folder 1 grows from 12 items to 16, so new keys have to go into a section that
             // already has other text after it.
             fill(1, 4, "c");
         }},
        {"an item moved",
         [&] {
             bar.SelectFolder(1, false);
             // The item is taken out before RemoveItem drops it from the bar. Position 9 counts in
             // the shortened list, so a2 lands between a9 and a10, and every item from a3 to a9
             // moves up by one key.
             CBarItem item = bar.Item(2);
             bar.RemoveItem(2);
             bar.InsertItem(9, std::move(item));
         }},
        {"items removed",
         [&] {
             bar.SelectFolder(1, false);
             // Each number refers to the list as the removal before it left it: a0 goes first,
             // then position 5, which by now is a7, then the last item. The count falls from 16 to
             // 13, and the keys past 13 stay in both files.
             bar.RemoveItem(0);
             bar.RemoveItem(5);
             bar.RemoveItem(bar.ItemCount() - 1);
         }},
        {"a group renamed",
         [&] {
             bar.RenameFolder(2, "改名"_gbk);
         }},
        {"groups added",
         [&] {
             bar.AddFolder("新"_gbk);
             bar.AddFolder("空"_gbk);
             fill(3, 5, "d");
         }},
        {"a group in the middle deleted",
         [&] {
             // The two groups above it move down, so the five d items are now saved as folder 2
             // over the b items. The names and counts stored for folder 4 are no longer written
             // but remain in the files.
             bar.RemoveFolder(2);
         }},
        {"the view changed and another group shown",
         [&] {
             bar.SetSmallIconView(!bar.SmallIconView());
             bar.SelectFolder(1, false);
         }},
        {"a group added where a deleted one left its keys",
         [&] {
             // The new group gets number 4, for which the name and a count of 0 still stand in the
             // files from the earlier saves. Those values have to be replaced where they are,
             // while section [4] is new.
             bar.AddFolder("又"_gbk);
             fill(bar.FolderCount() - 1, 2, "e");
         }},
        {"every item removed",
         [&] {
             // Removing from the front until the count is 0 empties every group. The saves then
             // write counts of 0 while the old item keys remain.
             for (int n = 1; n < bar.FolderCount(); ++n) {
                 bar.SelectFolder(n, false);
                 while (bar.ItemCount() > 0)
                     bar.RemoveItem(0);
             }
         }},
    };
    for (const auto& [what, command] : commands) {
        SCOPED_TRACE(what);
        command();
        ASSERT_TRUE(panelsettings::Write(bar, batched));
        WriteKeyByKey(bar, single);
        // Stops at the first difference, since later saves build on both files and would only
        // repeat it.
        ASSERT_EQ(ReadBytes(batched), ReadBytes(single));
    }
}

TEST(PanelSettings, KeysOfADeletedGroupStayAndAreNotRead)
{
    PanelFixture f;
    f.panel.Start();
    OutBarModel& bar = f.panel.Bar();
    // Start has made folders 0 and 1, so this group is folder 2 and its item is stored in section
    // [2].
    bar.AddFolder("gone");
    bar.SelectFolder(2, false);
    bar.AppendItem(CBarItem::Make(0, "x", f.dir.File("x.txt")));
    ASSERT_TRUE(f.panel.Write());
    // The answer is set before the command runs, so that a question about deleting is met with a
    // yes. Command itself takes no folder number; the ContextMenu call before it names the button
    // of folder 2.
    f.messages.answer = sys::MbAnswer::Yes;
    f.panel.ContextMenu({BarHit::kFolderButton, 2});
    f.panel.Command(panelmenu::kDeleteGroup);
    ASSERT_EQ(bar.FolderCount(), 2);

    // There is no Write after the deletion, so a FolderCount of 2 here shows that the command
    // saved the layout itself. The group's name and items are still in the file, and the lowered
    // count is what keeps the next load from reading them.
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
    // Three items against a count of 2. The first has a target that does not exist; the third has
    // the same good target as the second, so the count alone can keep it out.
    std::ofstream(f.settings, std::ios::binary)
        << "[Status]\r\nFolderCount=2\r\nIsSmallIconView=0\r\n[Folder]\r\n1=" + "常用软件"_gbk +
               "\r\n[ItemCount]\r\n1=2\r\n[1]\r\n1=gone\r\n1n=/no/such/file\r\n2=here\r\n2n=" +
               file + "\r\n3=beyond\r\n3n=" + file + "\r\n";
    f.panel.Start();
    // A started panel shows folder 0, so the group has to be selected before its labels are looked
    // at.
    f.panel.Bar().SelectFolder(1, false);
    EXPECT_EQ(f.Labels(), std::vector<std::string>{"here"});
    EXPECT_FALSE(f.panel.Bar().SmallIconView());
}

TEST(PanelSettings, AForeignFirstFolderMakesRoomForCommonSoftware)
{
    PanelFixture f;
    // The one stored group is not the standard one, so Start puts that one in as folder 1 and
    // "mine" moves to folder 2. The total becomes 3 although the file says 2.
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
    // The count is the largest 32-bit signed value and no item keys follow. A load that tried
    // every number up to it would make over two billion passes, so the check is as much that Start
    // returns as that the group is empty.
    std::ofstream(f.settings, std::ios::binary)
        << "[Status]\r\nFolderCount=2\r\n[Folder]\r\n1=" + "常用软件"_gbk +
               "\r\n[ItemCount]\r\n1=2147483647\r\n";
    f.panel.Start();
    f.panel.Bar().SelectFolder(1, false);
    EXPECT_EQ(f.panel.Bar().ItemCount(), 0);
}

// Icons for every target but those that name "noicon", with the order
// they were asked in.
class NamedIcons : public IShellIcons
{
public:
    IconIndex IconFor(std::string_view path) override
    {
        // The path is noted before the refusal, so that requests for targets without an icon are
        // compared too.
        asked.emplace_back(path);
        if (path.find("noicon") != std::string_view::npos)
            return std::nullopt;
        // The number rises just when an icon is handed out. Two loads therefore give equal image
        // numbers if they ask in the same order, and a skipped or additional request shows in
        // every later item.
        return next++;
    }
    int WebPageIcon() override
    {
        // There is no path to note for a web page, so a fixed word keeps its place in the order.
        asked.emplace_back("web");
        return next++;
    }
    std::vector<std::string> asked;
    int next = 0;
};

// The load as one lookup per key, each a scan of the whole text as the
// profile functions read a file: what the one pass over the file must give.
void LoadByLookups(OutBarModel& bar, IShellIcons& icons, const std::string& bytes)
{
    const profile::ProfileText ini(bytes);
    bar.SetSmallIconView(ini.GetInt("Status", "IsSmallIconView", 1) != 0);
    // A missing count reads as 1, which stands for folder 0 alone and adds no group. Negative
    // counts become 0 with the same effect, and huge ones are cut to 4096.
    const int folders = std::clamp(ini.GetInt("Status", "FolderCount", 1), 0, 4096);
    // All groups are added before any items are read, as the items need a folder to select.
    for (int n = 1; n < folders; ++n)
        bar.AddFolder(ini.GetString("Folder", std::to_string(n), "", CBarItem::kMaxLabel + 1));
    for (int n = 1; n < folders; ++n) {
        const std::string section = std::to_string(n);
        bar.SelectFolder(n, false);
        // If folder n could not be selected, its items would be appended to whichever folder is
        // still shown, so the whole section is passed over.
        if (bar.SelectedFolder() != n)
            continue;
        const int items = std::clamp(ini.GetInt("ItemCount", section, 0), 0, 65536);
        for (int i = 1; i <= items; ++i) {
            const std::string key = std::to_string(i);
            const std::string label = ini.GetString(section, key, "", CBarItem::kMaxLabel + 1);
            // Unlike the label, the target is read without a length limit, so long paths come
            // through whole.
            const std::string target = ini.GetString(section, key + "n", "", std::string::npos);
            // A missing key gives an empty target, which is looked up like any other. The item
            // joins the bar just when an icon comes back, so a skipped item leaves no gap in the
            // folder.
            if (const IconIndex icon = droprules::IconForTarget(icons, target))
                bar.AppendItem(CBarItem::Make(*icon, label, target));
        }
    }
    // Has to come last, because the loop above changes the selection for every group it fills.
    bar.SelectFolder(ini.GetInt("Status", "ActiveFolder", 0), false);
}

// Loads `bytes` both ways into a bar that holds "我的电脑" (and what
// `earlier` loaded, both ways, before) and compares.
void ExpectTheSameLoad(const std::string& bytes, const std::string* earlier = nullptr)
{
    SCOPED_TRACE(bytes);
    TempFolder dir;
    const std::string path = dir.File("Settings.ini", bytes);
    OutBarModel loaded, looked;
    loaded.AddFolder("我的电脑"_gbk);
    looked.AddFolder("我的电脑"_gbk);
    // One icon source per route, both counting from 0, so that the image numbers can be compared
    // directly.
    NamedIcons loadedIcons, lookedIcons;
    if (earlier != nullptr) {
        panelsettings::Load(loaded, loadedIcons, dir.File("Earlier.ini", *earlier));
        LoadByLookups(looked, lookedIcons, *earlier);
    }
    panelsettings::Load(loaded, loadedIcons, path);
    LoadByLookups(looked, lookedIcons, bytes);

    // Equal bars are not enough: both routes must also ask for the same icons, in the same order
    // and equally often.
    EXPECT_EQ(loadedIcons.asked, lookedIcons.asked);
    EXPECT_EQ(loaded.SmallIconView(), looked.SmallIconView());
    EXPECT_EQ(loaded.SelectedFolder(), looked.SelectedFolder());
    EXPECT_EQ(loaded.FirstItem(), looked.FirstItem());
    ASSERT_EQ(loaded.FolderCount(), looked.FolderCount());
    for (int n = 0; n < looked.FolderCount(); ++n) {
        EXPECT_EQ(loaded.Folder(n).label, looked.Folder(n).label) << n;
        ASSERT_EQ(loaded.Folder(n).items.size(), looked.Folder(n).items.size()) << n;
        for (std::size_t i = 0; i < looked.Folder(n).items.size(); ++i) {
            const CBarItem& a = loaded.Folder(n).items[i];
            const CBarItem& b = looked.Folder(n).items[i];
            EXPECT_EQ(a.image, b.image);
            // A text can be a view into the loaded file or a copy of its own, so the contents are
            // compared, not how they are held.
            EXPECT_EQ(a.label, b.label.View());
            EXPECT_EQ(a.target, b.target.View());
            EXPECT_EQ(a.workingDir, b.workingDir.View());
            EXPECT_TRUE(a.parameters.empty());
        }
    }
}

TEST(PanelSettings, TheOnePassLoadGivesWhatTheLookupsGiveOnAwkwardFiles)
{
    const std::string longLabel(60, '\xB0');
    // No expected results are listed, because LoadByLookups supplies them. A further odd file
    // needs no more than another string here.
    const std::vector<std::string> files = {
        "",
        "[Status]\r\nFolderCount=3\r\n[Folder]\r\n1=a\r\n2=b\r\n[ItemCount]\r\n1=2\r\n2=1\r\n"
        "[1]\r\n1=x\r\n1n=/x\r\n2=y\r\n2n=/y\r\n[2]\r\n1=z\r\n1n=http://z/\r\n",
        // Names in other cases and spaces, repeated sections and keys, quotes.
        "[ status ]\nfoldercount = 3\nFOLDERCOUNT=9\n[FOLDER]\n1=\"q\"\n1=later\n2='s'\n"
        "[itemcount]\n1=3\n[1]\n1N=/upper\n1n=/lower\n2= spaced label \n2n = /two \n3n=\n"
        "[1]\n3=ignored\n3n=/ignored\n[Status]\nActiveFolder=2\n",
        // Counts after the items, entries before any header, comments, junk.
        "1=before\n[1]\n;1=comment\n1=a\njunk line\n1n=/a\n2=b\n2n=/noicon\n3=c\n3n=/c\n"
        "[ItemCount]\n1=3\n[Status]\nFolderCount=2\nIsSmallIconView=0\nActiveFolder=1\n"
        "[Folder]\n1=" +
            longLabel + "\n",
        // Numbers spelled otherwise are other names; keys beyond the count.
        "[Status]\r\nFolderCount=\"3\"\r\nActiveFolder=-1\r\n[Folder]\r\n01=zero\r\n1=one\r\n"
        "[ItemCount]\r\n1=1\r\n2=2\r\n[01]\r\n1=no\r\n1n=/no\r\n[2]\r\n01=no\r\n01n=/no\r\n"
        "0=no\r\n0n=/no\r\n2=two\r\n2n=/two\r\n3=beyond\r\n3n=/beyond\r\n65537n=/far\r\n",
        // A header without its bracket, '=' in a value, a section with '='.
        "[Status\r\nFolderCount=2\r\n[Folder]\r\n1=a=b\r\n[ItemCount]\r\n1=1\r\n[1=x]\r\n"
        "1n=/wrong\r\n[1]\r\n1=l=m\r\n1n=/p=q\r\n[Status]\r\nFolderCount=5\r\n",
        // A damaged folder count beyond the stored folders.
        "[Status]\nFolderCount=99999999999\nActiveFolder=77\n[Folder]\n3=c\n[ItemCount]\n3=1\n"
        "[3]\n1n=/c\n",
    };
    for (const std::string& file : files)
        ExpectTheSameLoad(file);
}

TEST(PanelSettings, TheOnePassLoadGivesWhatTheLookupsGiveOnGeneratedFiles)
{
    // The lines are drawn at random, so valid ones end up repeated, under the wrong section or
    // before any header, next to keys and headers that merely resemble valid ones.
    const std::vector<std::string> lines = {"[Status]",
                                            "[status]",
                                            " [ STATUS ] ",
                                            "[Folder]",
                                            "[folder]",
                                            "[ItemCount]",
                                            "[ITEMCOUNT]",
                                            "[1]",
                                            "[2]",
                                            "[3]",
                                            "[01]",
                                            "[ 2 ]",
                                            "[2",
                                            "[x]",
                                            "[]",
                                            "FolderCount=3",
                                            "foldercount = 4",
                                            "FolderCount=",
                                            "IsSmallIconView=0",
                                            "isSmallIconView=1",
                                            "ActiveFolder=2",
                                            "ActiveFolder=\"1\"",
                                            "1=a",
                                            "2=b",
                                            "3=\"q\"",
                                            "1n=/p1",
                                            "1N=/P1",
                                            "2n=/p2",
                                            "2n=/noicon",
                                            "3n=http://w/",
                                            "3n='/quoted'",
                                            "01=zero",
                                            "01n=/zero",
                                            "0n=/zero",
                                            "2=",
                                            "=x",
                                            ";1=c",
                                            " 1 = spaced ",
                                            "4=four",
                                            "4n=/four",
                                            "65537n=/far",
                                            "x",
                                            "",
                                            "1 =key then blank",
                                            "2n\t= tab",
                                            "3x=letter",
                                            "4nn=twice",
                                            "12345678901=long",
                                            "123456789=nine",
                                            "3=\t tabbed \t",
                                            "1=" + std::string(120, 'L'),
                                            "2=" + std::string(80, '\xB0')};
    // A fixed seed gives the same files on every run with a given standard library, so a failure
    // can be repeated. Changing the list of lines changes the generated files.
    std::mt19937 random(20261219);
    // Both ends of the range are included, hence the size less one.
    std::uniform_int_distribution<std::size_t> pick(0, lines.size() - 1);
    std::uniform_int_distribution<int> length(1, 40);
    for (int file = 0; file < 400; ++file) {
        // The choices by 3, 2 and 5 share no factor, so they occur in every combination: file 30
        // has bare line feeds, leading counts and no final break, while file 7 has none of these.
        const std::string br = file % 3 == 0 ? "\n" : "\r\n";
        // Half the files start with counts, so that their items are read.
        std::string bytes = file % 2 == 0 ? "[ItemCount]" + br + "1=4" + br + "2=4" + br + "3=4" +
                                                br + "[Status]" + br + "FolderCount=4" + br
                                          : "";
        for (int n = length(random); n > 0; --n)
            bytes += lines[pick(random)] + br;
        if (file % 5 == 0 && !bytes.empty())
            bytes.resize(bytes.size() - br.size()); // no break after the last line
        ExpectTheSameLoad(bytes);
        // Each failure prints its whole file, so the run ends at the first file that differs.
        if (::testing::Test::HasFailure())
            return;
    }
}

} // namespace

namespace {

// A folder's lines as the client writes them: item i's label, then its
// target, for items 1 to `items`.
std::vector<std::string> ClientLines(int items)
{
    std::vector<std::string> lines;
    for (int i = 1; i <= items; ++i) {
        const std::string n = std::to_string(i);
        lines.push_back(n + "=label" + n);
        lines.push_back(n + "n=" + (i % 4 == 0 ? "http://site" + n + "/" : "/path/" + n));
    }
    return lines;
}

// The count is passed separately from the lines, so it can be set below or above the number of
// items really there. The item section comes last, so lastBreak decides how the final item line
// ends.
std::string FolderFile(const std::vector<std::string>& lines, int count, const std::string& br,
                       bool lastBreak)
{
    std::string bytes = "[Status]" + br + "FolderCount=2" + br + "[Folder]" + br + "1=g" + br +
                        "[ItemCount]" + br + "1=" + std::to_string(count) + br + "[1]";
    // The break goes before each line, which also ends the bare "[1]" header and leaves the end of
    // the file open for lastBreak.
    for (const std::string& line : lines)
        bytes += br + line;
    return lastBreak ? bytes + br : bytes;
}

// Every line of the client's own can be the one where the file stops
// being as the client writes it: each such change at each place loads as
// the lookups read it.
TEST(PanelSettings, TheClientsOwnLinesAndEveryChangeOfThemLoadAsTheLookupsGive)
{
    constexpr int kItems = 11; // the keys grow a digit
    const std::vector<std::string> client = ClientLines(kItems);
    using Change = std::function<void(std::vector<std::string>&, std::size_t)>;
    auto replace = [](std::string with) {
        return [with](std::vector<std::string>& lines, std::size_t at) {
            lines[at] = with;
        };
    };
    auto insert = [](std::string line) {
        return [line](std::vector<std::string>& lines, std::size_t at) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), line);
        };
    };
    // The value of a line kept, its key written otherwise.
    auto rekey = [](std::string (*key)(const std::string&)) {
        return [key](std::vector<std::string>& lines, std::size_t at) {
            // Cuts at the first '='. Every line from ClientLines has one, and the part from there
            // on is put back unchanged.
            const std::size_t eq = lines[at].find('=');
            lines[at] = key(lines[at].substr(0, eq)) + lines[at].substr(eq);
        };
    };
    // The key of a line kept, its value written otherwise.
    auto revalue = [](std::string value) {
        return [value](std::vector<std::string>& lines, std::size_t at) {
            lines[at] = lines[at].substr(0, lines[at].find('=') + 1) + value;
        };
    };
    const std::vector<Change> changes = {
        [](std::vector<std::string>&, std::size_t) {}, // none
        insert(";1=comment"),
        insert(""),
        insert("1=again"),
        insert("2n=/again"),
        insert("0=zero"),
        insert("99999=far"),
        replace("junk"),
        [](std::vector<std::string>& lines, std::size_t at) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[at]);
        },
        [](std::vector<std::string>& lines, std::size_t at) {
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        },
        [](std::vector<std::string>& lines, std::size_t at) {
            // The last line has no successor to swap with, so there this change leaves the file as
            // it was.
            if (at + 1 < lines.size())
                std::swap(lines[at], lines[at + 1]);
        },
        rekey([](const std::string& key) {
            // Just the target keys end in 'n'; on a label line this change does nothing.
            return key.back() == 'n' ? key.substr(0, key.size() - 1) + "N" : key;
        }),
        rekey([](const std::string& key) { return " " + key; }),
        rekey([](const std::string& key) { return key + " "; }),
        rekey([](const std::string& key) { return "0" + key; }),
        revalue(""),
        revalue(" spaced "),
        revalue("\t/tabbed"),
        revalue("/trailing\t"),
        revalue("\"quoted\""),
        revalue("a=b"),
        revalue("/noicon"),
        revalue(std::string(120, 'L')),
        // Around the label's bound, and values that must not stand as they are.
        revalue(std::string(98, 'L')),
        revalue(std::string(99, 'L')),
        revalue(std::string(100, 'L')),
        revalue(std::string(98, 'L') + "\xB0\xA1"),
        revalue("x"),
        revalue("'single'"),
        revalue("\"open"),
        revalue("closed\""),
        revalue("a\r"),
        revalue("\x01x\x01"),
        revalue("\xB0\xA1"),
    };
    for (std::size_t at = 0; at < client.size(); ++at)
        for (std::size_t c = 0; c < changes.size(); ++c) {
            // Starts from the unchanged lines each time, so that a file carries one change and the
            // trace names it fully.
            std::vector<std::string> lines = client;
            changes[c](lines, at);
            SCOPED_TRACE("line " + std::to_string(at) + ", change " + std::to_string(c));
            // With 11 items the counts are 10, 11 and 12: one item left unread, an exact fit, and
            // one number without lines. With two kinds of break and two endings, that makes 12
            // loads per changed file.
            for (int count : {kItems - 1, kItems, kItems + 1})
                for (const std::string br : {"\r\n", "\n"})
                    for (bool lastBreak : {true, false})
                        ExpectTheSameLoad(FolderFile(lines, count, br, lastBreak));
            if (::testing::Test::HasFailure())
                return;
        }
}

// Keys of one, two and three digits in one folder, with its lines changed
// where a key grows a digit.
TEST(PanelSettings, ItemKeysAcrossTheirDigitsLoadAsTheLookupsGive)
{
    const std::vector<std::string> client = ClientLines(120);
    ExpectTheSameLoad(FolderFile(client, 120, "\r\n", true));
    // Positions 16 to 19 are both lines of items 9 and 10, 196 to 199 those of items 99 and 100,
    // and 238 and 239 those of item 120, the last one.
    for (std::size_t at : {16u, 17u, 18u, 19u, 196u, 197u, 198u, 199u, 238u, 239u}) {
        std::vector<std::string> lines = client;
        // The key is no longer a number, as in "x10=label10", so the item's other line stands
        // alone.
        lines[at] = "x" + lines[at];
        ExpectTheSameLoad(FolderFile(lines, 120, "\r\n", true));
        lines = client;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
        // Removing a label line, at an even position, goes with a final break, and removing a
        // target line goes without one.
        ExpectTheSameLoad(FolderFile(lines, 120, "\r\n", at % 2 == 0));
    }
}

// A folder that keeps an earlier load's bytes takes a later load's items
// as copies, read as the lookups read them, whether the later file's
// lines are the client's own or not.
TEST(PanelSettings, ALoadIntoFoldersOfAnEarlierLoadCopiesItsTexts)
{
    const std::string earlier = FolderFile(ClientLines(3), 3, "\r\n", true);
    std::vector<std::string> changed = ClientLines(12);
    // Position 7 is the target of item 4, so the lines stop matching the client's form in the
    // middle of an item, after three whole ones.
    changed[7] = "x" + changed[7];
    for (const std::string& bytes :
         {FolderFile(ClientLines(12), 12, "\r\n", true),
          FolderFile(ClientLines(12), 12, "\n", false), FolderFile(changed, 12, "\r\n", true)})
        ExpectTheSameLoad(bytes, &earlier);

    TempFolder dir;
    OutBarModel bar;
    bar.AddFolder("我的电脑"_gbk);
    NamedIcons icons;
    panelsettings::Load(bar, icons, dir.File("First.ini", earlier));
    panelsettings::Load(bar, icons,
                        dir.File("Second.ini", FolderFile(ClientLines(5), 5, "\n", true)));
    // Both files have a single group, and the second load adds its 5 items after the 3 already in
    // folder 1.
    ASSERT_EQ(bar.Folder(1).items.size(), 8u);
    for (std::size_t i = 0; i < 8; ++i) {
        const CBarItem& item = bar.Folder(1).items[i];
        // Positions 0 to 2 hold items 1 to 3 of the first file, and positions 3 to 7 hold items 1
        // to 5 of the second: position 3 gives 3 - 2 = 1.
        const std::string n = std::to_string(i < 3 ? i + 1 : i - 2);
        EXPECT_EQ(item.label, "label" + n);
        // The first three items must still be views with the right text after the second load, so
        // that load may not replace the bytes they point into. The later five hold copies of their
        // own.
        EXPECT_EQ(item.label.IsView(), i < 3) << i;
        EXPECT_EQ(item.target.IsView(), i < 3) << i;
        EXPECT_EQ(item.workingDir.IsView(), i < 3) << i;
    }
}

} // namespace
