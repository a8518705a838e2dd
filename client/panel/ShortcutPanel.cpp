#include "client/panel/ShortcutPanel.h"

#include "client/panel/AddDialogRules.h"
#include "client/panel/DropRules.h"
#include "client/panel/PanelSettings.h"
#include "platform/codepage/Codepage.h"
#include "platform/profile/PrivateProfile.h"

using namespace cp936::literals;

namespace {

std::string Quoted(std::string_view text)
{
    return "\"" + std::string(text) + "\"";
}

} // namespace

ShortcutPanel::ShortcutPanel(PanelServices services, IShortcutPageView& view,
                             std::string settingsPath)
    : m_services(services), m_view(view), m_settingsPath(std::move(settingsPath))
{
    m_bar.SetOwner(this);
}

void ShortcutPanel::Start()
{
    static const std::string kMyComputer = "我的电脑"_gbk;
    static const std::string kCommon = "常用软件"_gbk;
    m_bar.AddFolder(kMyComputer);
    if (profile::GetPrivateProfileString("Folder", "1", "", CBarItem::kMaxLabel + 1,
                                         m_settingsPath) != kCommon)
        m_bar.AddFolder(kCommon);

    m_bar.SelectFolder(0, false);
    const std::string floppy = m_services.drives.Floppy();
    if (!floppy.empty())
        if (const IconIndex icon = m_services.icons.IconFor(floppy))
            m_bar.AppendItem(CBarItem::Make(*icon, "软驱"_gbk, floppy));
    for (const std::string& drive : m_services.drives.Drives())
        if (const IconIndex icon = m_services.icons.IconFor(drive))
            m_bar.AppendItem(CBarItem::Make(*icon, drive, drive));

    panelsettings::Load(m_bar, m_services.icons, m_settingsPath);
    Write();
    m_bar.SelectFolder(0, false);
}

panelmenu::Greyed ShortcutPanel::ContextMenu(const BarHit& hit)
{
    m_menuHit = hit;
    if (hit.kind == BarHit::kFolderButton)
        m_bar.SelectFolder(hit.index, false);
    return panelmenu::GreyedEntries(hit.kind, m_bar.SelectedFolder(), m_bar.SmallIconView());
}

void ShortcutPanel::Command(panelmenu::Entry entry)
{
    const int remembered = m_bar.SelectedFolder();
    bool showAgain = true;
    switch (entry) {
    case panelmenu::kLargeIcons:
    case panelmenu::kSmallIcons:
        m_bar.SetSmallIconView(entry == panelmenu::kSmallIcons);
        break;
    case panelmenu::kAddGroup:
        AddGroup();
        break;
    case panelmenu::kDeleteGroup:
        showAgain = DeleteGroup();
        break;
    case panelmenu::kAddFile:
        AddFile();
        break;
    case panelmenu::kAddWebPage:
        AddWebPage();
        break;
    case panelmenu::kDeleteFile:
        DeleteFile();
        break;
    case panelmenu::kRename:
        Rename();
        break;
    case panelmenu::kEntryCount:
        break;
    }
    Write();
    if (showAgain)
        m_bar.SelectFolder(remembered, false);
    m_view.Redraw();
}

void ShortcutPanel::AddGroup()
{
    std::optional<std::string> name = m_view.RunAddGroup();
    if (!name)
        return;
    if (m_bar.FolderCount() >= kMaxFolders) {
        Tell("分组最多不能超过8个！"_gbk);
        return;
    }
    m_bar.AddFolder(adddialogs::TrimBlanks(*name));
}

bool ShortcutPanel::DeleteGroup()
{
    // "我的电脑" and "常用软件" stay; the menu greys the entry for them.
    if (m_bar.SelectedFolder() <= 1 ||
        !Ask("删除该分组会将其包含的所有栏目\n一并删除，确定是否继续?"_gbk))
        return true;
    // The folder that was shown is gone: the removal's own choice of the
    // folder before it stands.
    m_bar.RemoveFolder(m_bar.SelectedFolder());
    return false;
}

void ShortcutPanel::AddFile()
{
    if (m_bar.SelectedFolder() == 0)
        return;
    std::optional<std::string> path = m_view.RunAddFile();
    if (!path)
        return;
    const IconIndex icon = m_services.icons.IconFor(*path);
    if (!icon)
        return;
    const std::size_t slash = path->rfind('/');
    std::string label = slash == std::string::npos ? *path : path->substr(slash + 1);
    if (label.empty())
        label = *path; // a root such as "/"
    m_bar.AppendItem(CBarItem::Make(*icon, label, *path));
}

void ShortcutPanel::AddWebPage()
{
    if (m_bar.SelectedFolder() == 0)
        return;
    std::optional<WebPageInput> page = m_view.RunAddWebPage();
    if (page)
        m_bar.AppendItem(CBarItem::Make(m_services.icons.WebPageIcon(), page->name, page->address));
}

void ShortcutPanel::DeleteFile()
{
    const int index = m_menuHit.index;
    if (m_menuHit.kind != BarHit::kItem || index < 0 || index >= m_bar.ItemCount())
        return;
    const std::string question =
        "确定要删除"_gbk + Quoted(m_bar.Folder(m_bar.SelectedFolder()).label) + "分组中的"_gbk +
        "\n" + Quoted(m_bar.Item(index).label) + "栏目吗?"_gbk;
    if (Ask(question))
        m_bar.RemoveItem(index);
}

void ShortcutPanel::Rename()
{
    if (m_menuHit.kind != BarHit::kItem && m_menuHit.kind != BarHit::kFolderButton)
        return;
    if (Ask("是否重新命名该栏目？"_gbk))
        m_view.BeginLabelEdit(m_menuHit);
}

void ShortcutPanel::Drop(const std::vector<std::string>& paths)
{
    if (m_bar.SelectedFolder() == 0)
        return;
    for (CBarItem& item : droprules::DroppedItems(paths, m_services.links, m_services.icons))
        m_bar.AppendItem(std::move(item));
    m_view.Redraw();
    Write();
}

bool ShortcutPanel::Write() const
{
    return panelsettings::Write(m_bar, m_settingsPath);
}

int ShortcutPanel::OnBarNotify(const BarNotice& notice)
{
    switch (notice.code) {
    case kBarItemClicked:
        Open(notice.index);
        return 0;
    case kBarItemRenamed:
    case kBarFolderRenamed:
    case kBarItemMoved:
        return 1;
    case kBarFolderSelected:
        return 0;
    }
    return 0;
}

void ShortcutPanel::Open(int index)
{
    if (index < 0 || index >= m_bar.ItemCount())
        return;
    if (!m_services.opener.Open(m_bar.Item(index)))
        Tell("无法打开该文件！"_gbk);
}

bool ShortcutPanel::Ask(const std::string& question)
{
    return m_services.messages.Show(question, "提示"_gbk, sys::MbIcon::Question,
                                    sys::MbButtons::YesNo) == sys::MbAnswer::Yes;
}

void ShortcutPanel::Tell(const std::string& text)
{
    m_services.messages.Show(text, "提示"_gbk, sys::MbIcon::Information, sys::MbButtons::Ok);
}
