#pragma once

#include "client/panel/ShortcutPanel.h"
#include "client/panel/window/ThemeIcons.h"

#include <QWidget>
#include <functional>
#include <memory>

class CGfxOutBarCtrl;
class QMenu;
struct ClientContext;

// The second tab: the shortcut bar over the whole page, its context menu
// (menu 165) and the add dialogs. The panel's logic is ShortcutPanel; the
// page writes Settings.ini once more when it is destroyed at exit.
class CShortcutPage : public QWidget, public IShortcutPageView
{
    Q_OBJECT
public:
    struct Services
    {
        IShellLinks& links;
        IDriveList& drives;
        IItemOpener& opener;
        sys::IMessageBox& messages;
    };
    // The three add dialogs; tests replace them.
    struct Dialogs
    {
        std::function<std::optional<std::string>(QWidget*)> addGroup;
        std::function<std::optional<std::string>(QWidget*)> addFile;
        std::function<std::optional<WebPageInput>(QWidget*)> addWebPage;
    };

    // With the desktop's stand-ins and Settings.ini in the program folder.
    CShortcutPage(ClientContext& context, QWidget* parent);
    CShortcutPage(Services services, std::string settingsPath, QWidget* parent);
    ~CShortcutPage() override;

    ShortcutPanel& Panel() { return m_panel; }
    CGfxOutBarCtrl* Bar() const { return m_bar; }
    const ThemeIcons& Images() const { return m_images; }
    void SetDialogs(Dialogs dialogs) { m_dialogs = std::move(dialogs); }

    // The context menu for a right-click on `hit`, its entries greyed; a
    // chosen entry runs its command. Owned by the page until the next one.
    QMenu* ContextMenuFor(const BarHit& hit);

    std::optional<std::string> RunAddGroup() override;
    std::optional<std::string> RunAddFile() override;
    std::optional<WebPageInput> RunAddWebPage() override;
    void BeginLabelEdit(const BarHit& hit) override;
    void Redraw() override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct OwnServices;
    CShortcutPage(std::unique_ptr<OwnServices> own, sys::IMessageBox& messages, QWidget* parent);
    CShortcutPage(std::unique_ptr<OwnServices>&& own, Services services, std::string settingsPath,
                  QWidget* parent);
    static Dialogs DesktopDialogs(sys::IMessageBox& messages);

    std::unique_ptr<OwnServices> m_own;
    ThemeIcons m_images;
    ShortcutPanel m_panel;
    Dialogs m_dialogs;
    CGfxOutBarCtrl* m_bar = nullptr;
    QMenu* m_menu = nullptr;
};

// The page of the second tab.
QWidget* MakeShortcutPage(ClientContext& context, QWidget* parent);
