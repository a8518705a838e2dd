#pragma once

#include "client/panel/BarHit.h"
#include "client/panel/OutBarModel.h"
#include "client/panel/PanelMenu.h"
#include "client/panel/PanelShell.h"
#include "platform/system/MessageBox.h"

#include <optional>
#include <string>
#include <vector>

// A web page as the add dialog hands it over: name and stored address.
struct WebPageInput
{
    std::string name;
    std::string address;
};

// What the page's window does for the panel: its dialogs (each gives its
// accepted input on OK, nothing when cancelled), the label edit and redraws.
class IShortcutPageView
{
public:
    virtual ~IShortcutPageView() = default;
    virtual std::optional<std::string> RunAddGroup() = 0;
    virtual std::optional<std::string> RunAddFile() = 0;
    virtual std::optional<WebPageInput> RunAddWebPage() = 0;
    virtual void BeginLabelEdit(const BarHit& hit) = 0;
    virtual void Redraw() = 0;
};

struct PanelServices
{
    IShellIcons& icons;
    IShellLinks& links;
    IDriveList& drives;
    IItemOpener& opener;
    sys::IMessageBox& messages;
};

// The shortcut page without its window: the bar's start, the context-menu
// commands, drops, opening items and Settings.ini. It owns the bar model and
// answers the bar's notifications.
class ShortcutPanel : public IBarOwner
{
public:
    // At most this many folders, "我的电脑" included.
    static constexpr int kMaxFolders = 8;

    ShortcutPanel(PanelServices services, IShortcutPageView& view, std::string settingsPath);

    OutBarModel& Bar() { return m_bar; }
    const OutBarModel& Bar() const { return m_bar; }
    const std::string& SettingsPath() const { return m_settingsPath; }

    // "我的电脑" rebuilt from the drives, "常用软件" on first use, the stored
    // layout, the file written at once, "我的电脑" shown.
    void Start();

    // A right-click: remembers what was hit (a folder button is selected
    // first, without a notification) and gives the greyed menu entries.
    panelmenu::Greyed ContextMenu(const BarHit& hit);
    // A chosen menu entry; the file is written afterwards, also when the
    // command was cancelled, and the folder shown before is shown again.
    void Command(panelmenu::Entry entry);
    // Files dropped on the bar (CP936 paths); ignored on "我的电脑".
    void Drop(const std::vector<std::string>& paths);
    bool Write() const;

    int OnBarNotify(const BarNotice& notice) override;

private:
    void AddGroup();
    // False when the folder was removed, so no folder is to be shown again.
    bool DeleteGroup();
    void AddFile();
    void AddWebPage();
    void DeleteFile();
    void Rename();
    void Open(int index);
    bool Ask(const std::string& question);
    void Tell(const std::string& text);

    PanelServices m_services;
    IShortcutPageView& m_view;
    std::string m_settingsPath;
    OutBarModel m_bar;
    BarHit m_menuHit;
};
