#include "client/panel/window/PanelScreens.h"

#include "client/panel/OutBarModel.h"
#include "client/panel/PanelSettings.h"
#include "client/panel/window/CAddFileDlg.h"
#include "client/panel/window/CAddGroupDlg.h"
#include "client/panel/window/CAddWebPageDlg.h"
#include "client/panel/window/CGfxOutBarCtrl.h"
#include "client/panel/window/CShortcutPage.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/MessageBox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QThread>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

using namespace cp936::literals;

namespace {

class SilentBox : public sys::IMessageBox
{
public:
    sys::MbAnswer Show(const std::string&, const std::string&, sys::MbIcon, sys::MbButtons) override
    {
        return sys::MbAnswer::No;
    }
};

void Pump(int ms)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
}

bool SavePixmap(const QPixmap& pixmap, const QString& dir, const char* name)
{
    const QString path = dir + QStringLiteral("/%1.png").arg(QLatin1String(name));
    const bool ok = pixmap.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

std::string Made(const std::string& folder, const char* utf8Name, bool executable = false)
{
    const std::string path = folder + utf8Name;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path) << "x\n";
    if (executable)
        ::chmod(path.c_str(), 0755);
    return cp936::FromUtf8(path);
}

std::string MadeFolder(const std::string& folder, const char* utf8Name)
{
    std::filesystem::create_directories(folder + utf8Name);
    return cp936::FromUtf8(folder + utf8Name + "/");
}

} // namespace

void PreparePanelScreens(const std::string& folder)
{
    const std::string files = folder + "files/";
    OutBarModel bar;
    bar.AddFolder("我的电脑"_gbk);
    bar.AddFolder("常用软件"_gbk);
    bar.SelectFolder(1, false);
    bar.AppendItem(CBarItem::Make(0, "年度报告"_gbk, Made(files, "年度报告.odt")));
    bar.AppendItem(CBarItem::Make(0, "音乐"_gbk, MadeFolder(files, "音乐")));
    bar.AppendItem(CBarItem::Make(0, "照片"_gbk, MadeFolder(files, "照片")));
    bar.AppendItem(CBarItem::Make(0, "备份脚本"_gbk, Made(files, "backup.sh", true)));
    bar.AppendItem(CBarItem::Make(0, "岚桥科技"_gbk, "http://www.quimbel.example/"));
    bar.AddFolder("网络工具"_gbk);
    bar.SelectFolder(2, false);
    bar.AppendItem(CBarItem::Make(0, "网速测试"_gbk, "http://speed.quimbel.example/"));
    bar.AppendItem(CBarItem::Make(0, "说明"_gbk, Made(files, "说明.txt")));
    bar.AddFolder("游戏"_gbk);
    bar.SetSmallIconView(false);
    bar.SelectFolder(0, false);
    panelsettings::Write(bar, folder + "Settings.ini");
}

int SavePanelScreens(QWidget& main, const std::function<void(int)>& showTab, const QString& dir)
{
    auto* page = main.findChild<CShortcutPage*>();
    if (page == nullptr) {
        std::printf("FAILED no shortcut page\n");
        return 1;
    }
    int failures = 0;
    OutBarModel& bar = page->Panel().Bar();
    showTab(1);
    page->Bar()->SelectFolder(1);
    Pump(400); // the slide
    bar.SetSmallIconView(false);
    page->Bar()->update();
    Pump(100);
    failures += !SavePixmap(main.grab(), dir, "panel-large");
    bar.SetSmallIconView(true);
    page->Bar()->update();
    Pump(100);
    failures += !SavePixmap(main.grab(), dir, "panel-small");

    // The menu of a right-click on the second item, beside the window.
    const OutBarLayout layout = page->Bar()->Layout();
    QMenu* menu = page->ContextMenuFor({BarHit::kItem, 1});
    menu->adjustSize();
    const QPixmap menuShot = menu->grab();
    const QPixmap window = main.grab();
    const QPoint at =
        page->Bar()->mapTo(&main, QPoint(layout.ItemIcon(1).x + 20, layout.ItemIcon(1).y + 10));
    QPixmap canvas(std::max(window.width(), at.x() + menuShot.width() + 4),
                   std::max(window.height(), at.y() + menuShot.height() + 4));
    canvas.fill(QColor(40, 44, 52));
    {
        QPainter p(&canvas);
        p.drawPixmap(0, 0, window);
        p.drawPixmap(at, menuShot);
    }
    failures += !SavePixmap(canvas, dir, "panel-menu");

    SilentBox messages;
    CAddGroupDlg group(messages, &main);
    group.NameField()->setText(QStringLiteral("网络工具"));
    group.show();
    Pump(100);
    failures += !SavePixmap(group.grab(), dir, "add-group");
    CAddFileDlg file(messages, &main);
    file.PathField()->setText(QStringLiteral("/home/user/文档/年度报告.odt"));
    file.show();
    Pump(100);
    failures += !SavePixmap(file.grab(), dir, "add-file");
    CAddWebPageDlg web(messages, &main);
    web.NameField()->setText(QStringLiteral("岚桥科技"));
    web.AddressField()->setText(QStringLiteral("www.quimbel.example"));
    web.show();
    Pump(100);
    failures += !SavePixmap(web.grab(), dir, "add-web-page");

    showTab(2);
    Pump(100);
    failures += !SavePixmap(main.grab(), dir, "services-page");
    showTab(3);
    Pump(100);
    failures += !SavePixmap(main.grab(), dir, "contact-page");
    showTab(0);
    return failures;
}
