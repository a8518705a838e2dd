#include "client/common/Gbk.h"
#include "client/panel/window/CBarLabelEdit.h"
#include "client/panel/window/CGfxOutBarCtrl.h"
#include "client/panel/window/CShortcutPage.h"
#include "tests/panel/PanelTestDoubles.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace cp936::literals;
using namespace paneltest;

namespace {

QPoint Centre(const OutBarLayout::Rect& r)
{
    return QPoint(r.x + r.w / 2, r.y + r.h / 2);
}

using Owner = paneltest::RecordingBarOwner;

// A bar of its own over a model with three folders.
class Bar : public ::testing::Test
{
protected:
    void SetUp() override
    {
        model.SetOwner(&owner);
        for (const char* f : {"zero", "one", "two"})
            model.AddFolder(f);
        model.SelectFolder(1, false);
        for (int i = 0; i < 3; ++i)
            model.AppendItem(CBarItem::Make(icons.WebPageIcon(), "item" + std::to_string(i), "/"));
        owner.notices.clear();
        bar.resize(200, 400);
        bar.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&bar));
    }
    std::vector<std::string> Labels() const
    {
        std::vector<std::string> labels;
        for (int i = 0; i < model.ItemCount(); ++i)
            labels.emplace_back(model.Item(i).label);
        return labels;
    }

    Owner owner;
    OutBarModel model{OutBarModel::kPageFlags & ~static_cast<unsigned>(OutBarModel::kAnimate)};
    ThemeIcons icons;
    CGfxOutBarCtrl bar{model, icons};
};

TEST_F(Bar, HitTestsButtonsItemsAndArrowsInBothViews)
{
    for (bool small : {false, true}) {
        model.SetSmallIconView(small);
        const OutBarLayout layout = bar.Layout();
        SCOPED_TRACE(small ? "small" : "large");
        // Buttons 0 and 1 at the top, 2 at the bottom.
        EXPECT_EQ(bar.HitTest(QPoint(100, 11)), (BarHit{BarHit::kFolderButton, 0}));
        EXPECT_EQ(bar.HitTest(QPoint(100, 33)), (BarHit{BarHit::kFolderButton, 1}));
        EXPECT_EQ(bar.HitTest(QPoint(100, 390)), (BarHit{BarHit::kFolderButton, 2}));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(bar.HitTest(Centre(layout.ItemIcon(i))), (BarHit{BarHit::kItem, i}));
        EXPECT_EQ(bar.HitTest(Centre(layout.ItemLabel(2))), (BarHit{BarHit::kItem, 2}));
        EXPECT_EQ(bar.HitTest(QPoint(100, 360)), BarHit{}); // the empty area below the items
        EXPECT_FALSE(layout.UpArrowShown());
        EXPECT_FALSE(layout.DownArrowShown());
    }
    EXPECT_EQ(bar.Layout().ItemIcon(0).w, 16);
    model.SetSmallIconView(false);
    EXPECT_EQ(bar.Layout().ItemIcon(0).w, 32);
    // Large icons sit above their label, small ones beside it.
    EXPECT_LT(bar.Layout().ItemIcon(0).Bottom(), bar.Layout().ItemLabel(0).y + 1);
    model.SetSmallIconView(true);
    EXPECT_LE(bar.Layout().ItemIcon(0).Right(), bar.Layout().ItemLabel(0).x);
}

TEST_F(Bar, ScrollArrowsOnlyWhenTheItemsDoNotFitAndTheyRepeatWhileHeld)
{
    bar.resize(200, 200); // room for about two large items
    EXPECT_FALSE(bar.Layout().UpArrowShown());
    ASSERT_TRUE(bar.Layout().DownArrowShown());
    model.SetSmallIconView(true); // three small items fit
    EXPECT_FALSE(bar.Layout().DownArrowShown());
    model.SetSmallIconView(false);
    for (int i = 3; i < 8; ++i)
        model.AppendItem(CBarItem::Make(0, "more", "/"));

    const QPoint down = Centre(bar.Layout().DownArrow());
    EXPECT_EQ(bar.HitTest(down).kind, BarHit::kDownArrow);
    QTest::mousePress(&bar, Qt::LeftButton, {}, down);
    EXPECT_EQ(model.FirstItem(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return model.FirstItem() >= 2; }, 2000));
    const int held = model.FirstItem();
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, Centre(bar.Layout().DownArrow()));
    EXPECT_EQ(model.FirstItem(), held + 1); // releasing on the arrow scrolls one more
    ASSERT_TRUE(bar.Layout().UpArrowShown());
    const QPoint up = Centre(bar.Layout().UpArrow());
    EXPECT_EQ(bar.HitTest(up).kind, BarHit::kUpArrow);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, up);
    EXPECT_EQ(model.FirstItem(), held);
    // Scrolling stops at the last item that fills the area.
    for (int i = 0; i < 20; ++i)
        QTest::mouseClick(&bar, Qt::LeftButton, {}, Centre(bar.Layout().DownArrow()));
    EXPECT_FALSE(bar.Layout().DownArrowShown());
    EXPECT_LT(model.FirstItem(), model.ItemCount());
}

TEST_F(Bar, AClickOnAnItemIsReportedAndAFolderButtonSelects)
{
    const QPoint item = Centre(bar.Layout().ItemIcon(1));
    QTest::mouseClick(&bar, Qt::LeftButton, {}, item);
    ASSERT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(owner.notices[0].code, kBarItemClicked);
    EXPECT_EQ(owner.notices[0].index, 1);
    QTest::mouseClick(&bar, Qt::LeftButton, {}, QPoint(100, 390));
    EXPECT_EQ(model.SelectedFolder(), 2);
    EXPECT_EQ(owner.notices.back().code, kBarFolderSelected);
    // Pressed on an item, released on a folder button: neither happens.
    model.SelectFolder(1, false);
    owner.notices.clear();
    QTest::mousePress(&bar, Qt::LeftButton, {}, Centre(bar.Layout().ItemIcon(0)));
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, QPoint(100, 390));
    EXPECT_TRUE(owner.notices.empty());
    EXPECT_EQ(model.SelectedFolder(), 1);
}

TEST_F(Bar, FolderChangesSlideOneButtonHeightPerStep)
{
    OutBarModel sliding;
    sliding.AddFolder("a");
    sliding.AddFolder("b");
    CGfxOutBarCtrl slidingBar(sliding, icons);
    slidingBar.resize(200, 300);
    slidingBar.show();
    QTest::mouseClick(&slidingBar, Qt::LeftButton, {}, QPoint(100, 290));
    EXPECT_EQ(sliding.SelectedFolder(), 1);
    EXPECT_TRUE(slidingBar.Sliding());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !slidingBar.Sliding(); }, 3000));
}

void Drag(CGfxOutBarCtrl& bar, QPoint from, QPoint to)
{
    QTest::mousePress(&bar, Qt::LeftButton, {}, from);
    QTest::mouseMove(&bar, from + QPoint(0, 3));
    QTest::mouseMove(&bar, (from + to) / 2);
    QTest::mouseMove(&bar, to);
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, to);
}

TEST_F(Bar, ADragReordersOnlyWhenTheOwnerSaysYes)
{
    const QPoint first = Centre(bar.Layout().ItemIcon(0));
    const QPoint third = Centre(bar.Layout().ItemIcon(2));
    owner.answer = 0;
    Drag(bar, first, third);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"item0", "item1", "item2"}));
    ASSERT_EQ(owner.notices.size(), 1u);
    EXPECT_EQ(owner.notices[0].code, kBarItemMoved);

    owner.answer = 1;
    Drag(bar, first, third);
    EXPECT_EQ(Labels(), (std::vector<std::string>{"item1", "item0", "item2"}));
    // Onto the empty area below the last item: to the end.
    Drag(bar, first, QPoint(100, 340));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"item0", "item2", "item1"}));
    // Onto a folder button: no drop, nothing asked.
    owner.notices.clear();
    Drag(bar, first, QPoint(100, 11));
    EXPECT_EQ(Labels(), (std::vector<std::string>{"item0", "item2", "item1"}));
    EXPECT_TRUE(owner.notices.empty());
    EXPECT_FALSE(bar.Dragging());
}

TEST_F(Bar, EscapeEndsADragWithoutAMove)
{
    const QPoint first = Centre(bar.Layout().ItemIcon(0));
    bar.setFocus();
    QTest::mousePress(&bar, Qt::LeftButton, {}, first);
    QTest::mouseMove(&bar, Centre(bar.Layout().ItemIcon(2)));
    ASSERT_TRUE(bar.Dragging());
    EXPECT_EQ(bar.DropIndex(), 2);
    EXPECT_EQ(bar.cursor().shape(), Qt::DragMoveCursor);
    QTest::mouseMove(&bar, QPoint(100, 11));
    EXPECT_EQ(bar.cursor().shape(), Qt::ForbiddenCursor);
    QTest::keyClick(&bar, Qt::Key_Escape);
    EXPECT_FALSE(bar.Dragging());
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, Centre(bar.Layout().ItemIcon(2)));
    EXPECT_TRUE(owner.notices.empty());
}

// The page over fakes, inside a dialog, as in the main window.
class Page : public ::testing::Test
{
protected:
    void SetUp() override
    {
        drives.drives = {"/", dir.Path()};
        page = new CShortcutPage({links, drives, opener, messages}, dir.Path() + "/Settings.ini",
                                 &host);
        other = new QPushButton(QStringLiteral("other"), &host);
        auto* layout = new QVBoxLayout(&host);
        layout->addWidget(page, 1);
        layout->addWidget(other);
        host.resize(220, 420);
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
    }
    CGfxOutBarCtrl& TheBar() { return *page->Bar(); }
    QAction* Entry(QMenu* menu, const char* text)
    {
        for (QAction* a : menu->actions())
            if (a->text() == QString::fromUtf8(text))
                return a;
        return nullptr;
    }

    TempFolder dir;
    FakeLinks links;
    FakeDrives drives;
    RecordingOpener opener;
    RecordingMessageBox messages;
    QDialog host;
    CShortcutPage* page = nullptr;
    QPushButton* other = nullptr;
};

TEST_F(Page, StartsOnMyComputerAndAClickOpensTheItem)
{
    OutBarModel& bar = page->Panel().Bar();
    EXPECT_EQ(bar.SelectedFolder(), 0);
    ASSERT_EQ(bar.ItemCount(), 2);
    EXPECT_EQ(TheBar().geometry(), page->rect());
    QTest::mouseClick(&TheBar(), Qt::LeftButton, {}, Centre(TheBar().Layout().ItemIcon(1)));
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0].target, dir.Path());
    EXPECT_TRUE(std::filesystem::exists(dir.Path() + "/Settings.ini"));
}

TEST_F(Page, TheMenuGreysItsEntriesAndACommandWritesTheFile)
{
    QMenu* menu = page->ContextMenuFor({BarHit::kNothing, -1});
    ASSERT_EQ(menu->actions().size(), 8);
    EXPECT_FALSE(Entry(menu, "小图标")->isEnabled()); // small icons at first start
    EXPECT_TRUE(Entry(menu, "大图标")->isEnabled());
    EXPECT_FALSE(Entry(menu, "添加文件")->isEnabled()); // on "我的电脑"
    EXPECT_TRUE(Entry(menu, "添加分组")->isEnabled());

    page->SetDialogs({[](QWidget*) { return std::optional<std::string>("工具"_gbk); },
                      [](QWidget*) { return std::optional<std::string>(); },
                      [](QWidget*) {
                          return std::optional<WebPageInput>();
                      }});
    Entry(menu, "添加分组")->trigger();
    EXPECT_TRUE(QTest::qWaitFor([&] { return page->Panel().Bar().FolderCount() == 3; }, 2000));
    EXPECT_NE(ReadBytes(dir.Path() + "/Settings.ini").find("2=" + "工具"_gbk), std::string::npos);

    // A right-click on a folder button selects it first.
    const QPoint button = Centre(TheBar().Layout().FolderButton(2));
    QMenu* onButton = page->ContextMenuFor(TheBar().HitTest(button));
    EXPECT_EQ(page->Panel().Bar().SelectedFolder(), 2);
    EXPECT_TRUE(Entry(onButton, "删除分组")->isEnabled());
    EXPECT_FALSE(Entry(onButton, "删除文件")->isEnabled());
}

TEST_F(Page, TheLabelEditEndsOnFocusLossAndEnterOrEscapeCloseNothing)
{
    page->BeginLabelEdit({BarHit::kItem, 0});
    CBarLabelEdit* edit = TheBar().LabelEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 2000));
    EXPECT_EQ(edit->text(), QStringLiteral("/"));
    edit->setText(QStringLiteral("根目录"));
    QTest::keyClick(edit, Qt::Key_Return);
    QTest::keyClick(edit, Qt::Key_Escape);
    QTest::keyClick(&TheBar(), Qt::Key_Escape);
    QTest::keyClick(page, Qt::Key_Return);
    EXPECT_TRUE(host.isVisible());
    EXPECT_EQ(TheBar().LabelEdit(), edit); // still open
    EXPECT_EQ(page->Panel().Bar().Item(0).label, "/");

    other->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return TheBar().LabelEdit() == nullptr; }, 2000));
    EXPECT_EQ(page->Panel().Bar().Item(0).label, "根目录"_gbk);

    // An empty text keeps the label.
    page->BeginLabelEdit({BarHit::kFolderButton, 1});
    edit = TheBar().LabelEdit();
    ASSERT_NE(edit, nullptr);
    EXPECT_TRUE(QTest::qWaitFor([&] { return edit->hasFocus(); }, 2000));
    edit->clear();
    other->setFocus();
    EXPECT_TRUE(QTest::qWaitFor([&] { return TheBar().LabelEdit() == nullptr; }, 2000));
    EXPECT_EQ(page->Panel().Bar().Folder(1).label, "常用软件"_gbk);
}

TEST_F(Page, EscapeEndsADragInsideAWindowThatSwallowsTheKey)
{
    // As the main window does: Enter and Escape go nowhere else.
    struct Swallow : QObject
    {
        bool eventFilter(QObject*, QEvent* event) override
        {
            return event->type() == QEvent::KeyPress &&
                   static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape;
        }
    } swallow;
    qApp->installEventFilter(&swallow);
    CGfxOutBarCtrl& bar = TheBar();
    QTest::mousePress(&bar, Qt::LeftButton, {}, Centre(bar.Layout().ItemIcon(0)));
    QTest::mouseMove(&bar, Centre(bar.Layout().ItemIcon(1)));
    ASSERT_TRUE(bar.Dragging());
    QTest::keyClick(&bar, Qt::Key_Escape);
    EXPECT_FALSE(bar.Dragging());
    EXPECT_TRUE(host.isVisible());
    QTest::mouseRelease(&bar, Qt::LeftButton, {}, Centre(bar.Layout().ItemIcon(1)));
    EXPECT_EQ(page->Panel().Bar().Item(0).label, "/"); // not moved
    qApp->removeEventFilter(&swallow);
}

TEST_F(Page, FilesDroppedFromAFileManagerAreAdded)
{
    const std::string file = dir.File("readme.txt");
    auto drop = [&] {
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(QString::fromStdString(file))});
        const QPoint at = Centre(TheBar().Layout().ItemArea());
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&TheBar(), &enter);
        EXPECT_TRUE(enter.isAccepted());
        QDropEvent dropped(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(&TheBar(), &dropped);
    };
    drop(); // on "我的电脑": ignored
    EXPECT_EQ(page->Panel().Bar().ItemCount(), 2);
    QTest::mouseClick(&TheBar(), Qt::LeftButton, {}, Centre(TheBar().Layout().FolderButton(1)));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !TheBar().Sliding(); }, 3000));
    drop();
    ASSERT_EQ(page->Panel().Bar().ItemCount(), 1);
    EXPECT_EQ(page->Panel().Bar().Item(0).label, "readme");
    EXPECT_NE(ReadBytes(dir.Path() + "/Settings.ini").find("1n=" + file), std::string::npos);
}

TEST_F(Page, TheFileIsWrittenAgainWhenThePageGoes)
{
    page->Panel().Bar().SetSmallIconView(false);
    delete page;
    page = nullptr;
    EXPECT_NE(ReadBytes(dir.Path() + "/Settings.ini").find("IsSmallIconView=0"), std::string::npos);
}

} // namespace
