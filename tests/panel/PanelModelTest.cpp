#include "client/panel/OutBarModel.h"
#include "client/panel/PanelMenu.h"
#include "platform/codepage/Codepage.h"
#include "tests/panel/PanelTestDoubles.h"

#include <cstring>
#include <gtest/gtest.h>
#include <memory>

using namespace cp936::literals;

namespace {

using Owner = paneltest::RecordingBarOwner;

class BarModel : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bar.SetOwner(&owner);
        bar.AddFolder("a");
        bar.AddFolder("b");
        bar.SelectFolder(1, false);
        for (const char* label : {"one", "two", "three"})
            bar.AppendItem(CBarItem::Make(0, label, std::string("/") + label));
    }
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> labels;
        for (int i = 0; i < bar.ItemCount(); ++i)
            labels.emplace_back(bar.Item(i).label);
        return labels;
    }

    Owner owner;
    OutBarModel bar;
};

TEST_F(BarModel, CreatedWithThePageFlagsInLargeView)
{
    OutBarModel fresh;
    EXPECT_EQ(fresh.Flags(), 0x3FCu);
    EXPECT_FALSE(fresh.SmallIconView());
    fresh.SetSmallIconView(true);
    EXPECT_EQ(fresh.Flags(), 0x3FDu);
    fresh.SetSmallIconView(false);
    EXPECT_EQ(fresh.Flags(), 0x3FCu);
}

TEST_F(BarModel, DraggingTheFirstOfThreeOntoTheThirdMakesItTheSecond)
{
    EXPECT_TRUE(bar.MoveItem(0, 2));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"two", "one", "three"}));
    ASSERT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(owner.notices[0].code, kBarItemMoved);
    EXPECT_EQ(owner.notices[0].index, 0);
    EXPECT_EQ(owner.notices[0].to, 1);
}

TEST_F(BarModel, MovesAsTheOwnerAllows)
{
    struct Case
    {
        int from, onto, answer;
        std::vector<std::string> expected;
        bool asked;
    };
    const Case cases[] = {
        {2, 0, 1, {"three", "one", "two"}, true},  // up: takes the place
        {0, 3, 1, {"two", "three", "one"}, true},  // below the last: to the end
        {0, 1, 1, {"one", "two", "three"}, false}, // before its neighbour: no move
        {0, 2, 0, {"one", "two", "three"}, true},  // the owner says no
        {1, 4, 1, {"one", "two", "three"}, false}, // out of range
    };
    for (const Case& c : cases) {
        Owner asked;
        asked.answer = c.answer;
        OutBarModel m;
        m.SetOwner(&asked);
        m.AddFolder("f");
        for (const char* label : {"one", "two", "three"})
            m.AppendItem(CBarItem::Make(0, label, "/"));
        SCOPED_TRACE(::testing::Message() << c.from << " onto " << c.onto);
        m.MoveItem(c.from, c.onto);
        std::vector<std::string> labels;
        for (int i = 0; i < m.ItemCount(); ++i)
            labels.emplace_back(m.Item(i).label);
        EXPECT_EQ(labels, c.expected);
        EXPECT_EQ(asked.notices.size(), c.asked ? 1u : 0u);
    }
}

TEST_F(BarModel, RenamesOnlyWithATextAndTheOwnersYes)
{
    EXPECT_FALSE(bar.RenameItem(0, ""));
    EXPECT_TRUE(owner.notices.empty()); // an empty text asks nobody
    EXPECT_EQ(bar.Item(0).label, "one");
    owner.answer = 0;
    EXPECT_FALSE(bar.RenameItem(0, "x"));
    EXPECT_EQ(bar.Item(0).label, "one");
    owner.answer = 1;
    EXPECT_TRUE(bar.RenameItem(0, "x"));
    EXPECT_EQ(bar.Item(0).label, "x");
    EXPECT_TRUE(bar.RenameFolder(0, "f"));
    EXPECT_EQ(bar.Folder(0).label, "f");
    ASSERT_EQ(owner.notices.size(), 3u);
    EXPECT_EQ(owner.notices[2].code, kBarFolderRenamed);
    EXPECT_EQ(owner.notices[2].text, "f");
}

TEST_F(BarModel, LabelsAreCutTo99BytesWithoutSplittingACharacter)
{
    const std::string longLabel = std::string(97, 'x') + "汉字"_gbk; // byte 99 is a lead byte
    std::string chinese;
    for (int i = 0; i < 60; ++i)
        chinese += "字"_gbk;
    CBarItem item = CBarItem::Make(0, chinese, std::string(600, 'p'));
    EXPECT_EQ(item.label.size(), 98u); // 49 characters; the 50th would need byte 100
    EXPECT_EQ(item.target.size(), 600u);
    EXPECT_EQ(item.workingDir, item.target);
    EXPECT_EQ(CBarItem::Make(0, longLabel, "t").label, longLabel.substr(0, 99));
    EXPECT_EQ(CBarItem::Make(0, "x" + longLabel, "t").label, "x" + longLabel.substr(0, 97));
    ASSERT_TRUE(bar.RenameItem(1, "a" + chinese));
    EXPECT_EQ(bar.Item(1).label.size(), 99u);
}

TEST_F(BarModel, SelectingNotifiesAndShowsTheFirstItem)
{
    bar.SetFirstItem(2);
    EXPECT_EQ(bar.FirstItem(), 2);
    bar.SelectFolder(0);
    EXPECT_EQ(bar.SelectedFolder(), 0);
    EXPECT_EQ(bar.FirstItem(), 0);
    ASSERT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(owner.notices[0].code, kBarFolderSelected);
    bar.SelectFolder(0);
    bar.SelectFolder(7);
    EXPECT_EQ(owner.notices.size(), 1u); // the selected one or none: no notice
}

TEST_F(BarModel, RemovingAFolderMovesTheSelectionBeforeIt)
{
    struct Case
    {
        int selected, removed, expected;
    };
    for (const Case c : {Case{2, 2, 1}, Case{2, 1, 1}, Case{1, 2, 1}, Case{0, 0, 0}}) {
        OutBarModel m;
        for (const char* l : {"a", "b", "c"})
            m.AddFolder(l);
        m.SelectFolder(c.selected, false);
        m.RemoveFolder(c.removed);
        EXPECT_EQ(m.SelectedFolder(), c.expected) << c.selected << " " << c.removed;
        EXPECT_EQ(m.FolderCount(), 2);
    }
    OutBarModel one;
    one.AddFolder("only");
    one.RemoveFolder(0);
    EXPECT_EQ(one.SelectedFolder(), 0);
    EXPECT_EQ(one.ItemCount(), 0);
}

TEST_F(BarModel, InsertsAtTheIndexOrAppends)
{
    bar.InsertItem(1, CBarItem::Make(0, "mid", "/m"));
    bar.InsertItem(99, CBarItem::Make(0, "end", "/e"));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"one", "mid", "two", "three", "end"}));
    bar.RemoveItem(0);
    EXPECT_EQ(Labels().front(), "mid");
}

TEST_F(BarModel, AClickAsksTheOwner)
{
    bar.ClickItem(2);
    bar.ClickItem(3);
    ASSERT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(owner.notices[0].code, kBarItemClicked);
    EXPECT_EQ(owner.notices[0].index, 2);
}

// The greying table of the context menu, row by row.
TEST(PanelMenu, GreysByWhatWasHitAndTheSelectedFolder)
{
    using namespace panelmenu;
    auto greyed = [](std::initializer_list<Entry> entries) {
        Greyed g{};
        for (Entry e : entries)
            g[e] = true;
        return g;
    };
    struct Case
    {
        BarHit::Kind hit;
        int folder;
        bool small;
        Greyed expected;
    };
    const Greyed onItem =
        greyed({kLargeIcons, kSmallIcons, kAddGroup, kDeleteGroup, kAddFile, kAddWebPage});
    const Case cases[] = {
        {BarHit::kItem, 0, true, onItem},
        {BarHit::kItem, 1, false, onItem},
        {BarHit::kItem, 3, true, onItem},
        {BarHit::kFolderButton, 0, true,
         greyed({kLargeIcons, kSmallIcons, kDeleteFile, kDeleteGroup, kAddFile, kAddWebPage,
                 kRename})},
        {BarHit::kFolderButton, 1, false,
         greyed({kLargeIcons, kSmallIcons, kDeleteFile, kDeleteGroup, kRename})},
        {BarHit::kFolderButton, 2, true, greyed({kLargeIcons, kSmallIcons, kDeleteFile})},
        {BarHit::kNothing, 0, true,
         greyed({kRename, kDeleteFile, kSmallIcons, kDeleteGroup, kAddFile, kAddWebPage})},
        {BarHit::kNothing, 0, false,
         greyed({kRename, kDeleteFile, kLargeIcons, kDeleteGroup, kAddFile, kAddWebPage})},
        {BarHit::kNothing, 1, true, greyed({kRename, kDeleteFile, kSmallIcons, kDeleteGroup})},
        {BarHit::kNothing, 1, false, greyed({kRename, kDeleteFile, kLargeIcons, kDeleteGroup})},
        {BarHit::kNothing, 4, false, greyed({kRename, kDeleteFile, kLargeIcons})},
        {BarHit::kUpArrow, 4, true, greyed({kRename, kDeleteFile, kSmallIcons})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message()
                     << "hit " << c.hit << " folder " << c.folder << " small " << c.small);
        EXPECT_EQ(GreyedEntries(c.hit, c.folder, c.small), c.expected);
    }
}

} // namespace

namespace {

// Bytes kept as a load keeps its file's.
std::shared_ptr<const char[]> Kept(std::string_view text)
{
    std::shared_ptr<char[]> kept = std::make_shared_for_overwrite<char[]>(text.size() + 1);
    std::memcpy(kept.get(), text.data(), text.size());
    return kept;
}

// A bar whose folder 1 holds items that view one buffer, as a load leaves
// them: labels "i0".."i9", targets "/t0".."/t9".
struct LoadedBar
{
    LoadedBar()
    {
        std::string text;
        for (int i = 0; i < 10; ++i)
            text += "i" + std::to_string(i) + "/t" + std::to_string(i);
        const std::shared_ptr<const char[]> bytes = Kept(text);
        const std::string_view held(bytes.get(), text.size());
        texts = bytes;
        bar.SetOwner(&owner);
        bar.AddFolder("mine");
        bar.AddFolder("loaded");
        OutBarModel::LoadedItems items = bar.AppendLoaded(1, bytes, held.size(), 10);
        std::size_t at = 0;
        for (int i = 0; i < 10; ++i) {
            items.Append(i, held.substr(at, 2), held.substr(at + 2, 3));
            at += 5;
        }
        bar.SelectFolder(1, false);
    }
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> labels;
        for (int i = 0; i < bar.ItemCount(); ++i)
            labels.emplace_back(bar.Item(i).label);
        return labels;
    }
    std::vector<std::string> Targets() const
    {
        std::vector<std::string> targets;
        for (int i = 0; i < bar.ItemCount(); ++i)
            targets.emplace_back(bar.Item(i).target);
        return targets;
    }

    paneltest::RecordingBarOwner owner;
    OutBarModel bar;
    std::weak_ptr<const char[]> texts;
};

TEST(LoadedItems, ViewTheLoadsBytesAndCopiesTakenOutOwnTheirs)
{
    LoadedBar f;
    ASSERT_EQ(f.bar.ItemCount(), 10);
    const CBarItem& item = f.bar.Item(3);
    EXPECT_TRUE(item.label.IsView());
    EXPECT_TRUE(item.target.IsView());
    EXPECT_EQ(item.label, "i3");
    EXPECT_EQ(item.target, "/t3");
    EXPECT_EQ(item.workingDir, "/t3");
    EXPECT_EQ(item.image, 3);

    const CBarItem copy = item;
    EXPECT_FALSE(copy.label.IsView());
    EXPECT_FALSE(copy.target.IsView());
    EXPECT_NE(copy.target.data(), item.target.data());

    // The folder goes, and with it the last holder of the bytes: the copy
    // still reads (ASan would report a read of freed bytes).
    f.bar.RemoveFolder(1);
    EXPECT_TRUE(f.texts.expired());
    EXPECT_EQ(copy.label, "i3");
    EXPECT_EQ(copy.target, "/t3");
}

TEST(LoadedItems, EditsAfterALoadKeepEveryItemReadable)
{
    LoadedBar f;
    f.owner.answer = 1;
    ASSERT_TRUE(f.bar.RenameItem(0, "renamed"));
    EXPECT_FALSE(f.bar.Item(0).label.IsView());
    EXPECT_TRUE(f.bar.Item(0).target.IsView()); // only the label changed
    f.bar.InsertItem(0, CBarItem::Make(0, "made", "/made"));
    f.bar.RemoveItem(5);               // "i4"
    ASSERT_TRUE(f.bar.MoveItem(1, 8)); // "renamed" onto "i8"
    f.bar.RemoveFolder(0);             // the folder before moves every folder
    f.bar.SelectFolder(0, false);
    f.bar.AddFolder("after");

    EXPECT_EQ(f.Labels(), (std::vector<std::string>{"made", "i1", "i2", "i3", "i5", "i6", "i7",
                                                    "renamed", "i8", "i9"}));
    EXPECT_EQ(f.Targets(), (std::vector<std::string>{"/made", "/t1", "/t2", "/t3", "/t5", "/t6",
                                                     "/t7", "/t0", "/t8", "/t9"}));
    EXPECT_FALSE(f.texts.expired());
}

TEST(LoadedItems, TextsOutsideTheBytesOrOfAnotherLoadAreCopied)
{
    OutBarModel bar;
    bar.AddFolder("a");
    std::shared_ptr<const char[]> first = Kept("one/1");
    std::shared_ptr<const char[]> second = Kept("two/2");
    const std::string_view firstText(first.get(), 5), secondText(second.get(), 5);
    const std::string elsewhere = "far/away";
    bar.AppendLoaded(0, first, 5, 1).Append(0, firstText.substr(0, 3), firstText.substr(3));
    bar.AppendLoaded(0, second, 5, 1).Append(0, secondText.substr(0, 3), secondText.substr(3));
    bar.AppendLoaded(0, first, 5, 1).Append(0, "x", elsewhere);
    ASSERT_EQ(bar.ItemCount(), 3);
    EXPECT_TRUE(bar.Item(0).target.IsView());
    EXPECT_FALSE(bar.Item(1).target.IsView()); // the folder keeps the first load's bytes
    EXPECT_FALSE(bar.Item(2).target.IsView());
    second.reset();
    EXPECT_EQ(bar.Item(1).label, "two");
    EXPECT_EQ(bar.Item(1).target, "/2");
    EXPECT_EQ(bar.Item(2).target, "far/away");
}

// Each text of an item is a view where it lies in the folder's bytes, a
// copy where it does not; items for a folder out of range go nowhere.
TEST(LoadedItems, EachTextOfAnItemIsAViewWhereItCanBe)
{
    OutBarModel bar;
    bar.AddFolder("a");
    const std::shared_ptr<const char[]> bytes = Kept("label/target");
    const std::string_view held(bytes.get(), 12);
    const std::string elsewhere = "/elsewhere";
    OutBarModel::LoadedItems items = bar.AppendLoaded(0, bytes, held.size(), 3);
    items.Append(1, held.substr(0, 5), held.substr(5));
    items.Append(2, held.substr(0, 5), elsewhere);
    items.Append(3, "x", held.substr(5));
    ASSERT_EQ(bar.ItemCount(), 3);
    const std::vector<std::pair<bool, bool>> views = {{true, true}, {true, false}, {false, true}};
    for (int i = 0; i < 3; ++i) {
        const CBarItem& item = bar.Item(i);
        EXPECT_EQ(item.image, i + 1);
        EXPECT_EQ(item.label.IsView(), views[static_cast<std::size_t>(i)].first) << i;
        EXPECT_EQ(item.target.IsView(), views[static_cast<std::size_t>(i)].second) << i;
        EXPECT_EQ(item.workingDir.IsView(), views[static_cast<std::size_t>(i)].second) << i;
        EXPECT_EQ(item.workingDir, item.target.View());
    }
    EXPECT_EQ(bar.Item(1).target, "/elsewhere");
    EXPECT_EQ(bar.Item(2).label, "x");

    OutBarModel::LoadedItems none = bar.AppendLoaded(5, bytes, held.size(), 1);
    none.Append(0, held.substr(0, 5), held.substr(5));
    bar.AppendLoaded(-1, bytes, held.size(), 1).Append(0, held.substr(0, 5), held.substr(5));
    EXPECT_EQ(bar.FolderCount(), 1);
    EXPECT_EQ(bar.ItemCount(), 3);
}

TEST(BarTexts, AssignmentsOwnTheirBytesAndEmptyTextsAreEmpty)
{
    BarText text("abc");
    BarText other = text;
    other = other; // self-assignment keeps the text
    EXPECT_EQ(other, "abc");
    text = std::string_view(text).substr(1); // from its own bytes
    EXPECT_EQ(text, "bc");
    BarText moved = std::move(text);
    EXPECT_EQ(moved, "bc");
    EXPECT_TRUE(BarText().empty());
    EXPECT_EQ(BarText(""), "");
    EXPECT_FALSE(BarText("").IsView());
}

} // namespace
