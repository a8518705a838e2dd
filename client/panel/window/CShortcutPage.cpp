#include "client/panel/window/CShortcutPage.h"

#include "client/common/ClientContext.h"
#include "client/panel/DesktopLinks.h"
#include "client/panel/PanelMenu.h"
#include "client/panel/ShortcutOpener.h"
#include "client/panel/SystemDrives.h"
#include "client/panel/window/CAddFileDlg.h"
#include "client/panel/window/CAddGroupDlg.h"
#include "client/panel/window/CAddWebPageDlg.h"
#include "client/panel/window/CGfxOutBarCtrl.h"
#include "client/panel/window/PageBackground.h"
#include "platform/system/ProgramFolder.h"

#include <QKeyEvent>
#include <QMenu>
#include <QPainter>

struct CShortcutPage::OwnServices
{
    explicit OwnServices(sys::IOpener& desktop) : opener(desktop) {}
    DesktopLinks links;
    SystemDrives drives;
    ShortcutOpener opener;
};

CShortcutPage::CShortcutPage(ClientContext& context, QWidget* parent)
    : CShortcutPage(std::make_unique<OwnServices>(context.opener), context.messageBox, parent)
{
}

CShortcutPage::CShortcutPage(std::unique_ptr<OwnServices> own, sys::IMessageBox& messages,
                             QWidget* parent)
    : CShortcutPage(std::move(own), Services{own->links, own->drives, own->opener, messages},
                    sys::ProgramFolder() + "Settings.ini", parent)
{
}

CShortcutPage::CShortcutPage(Services services, std::string settingsPath, QWidget* parent)
    : CShortcutPage(std::unique_ptr<OwnServices>(), services, std::move(settingsPath), parent)
{
}

CShortcutPage::CShortcutPage(std::unique_ptr<OwnServices>&& own, Services services,
                             std::string settingsPath, QWidget* parent)
    : QWidget(parent), m_own(std::move(own)),
      m_panel({m_images, services.links, services.drives, services.opener, services.messages},
              *this, std::move(settingsPath)),
      m_dialogs(DesktopDialogs(services.messages))
{
    setObjectName(QStringLiteral("shortcutPage"));
    m_bar = new CGfxOutBarCtrl(m_panel.Bar(), m_images, this);
    m_bar->installEventFilter(this);
    connect(m_bar, &CGfxOutBarCtrl::contextMenuRequested, this,
            [this](const BarHit& hit, const QPoint& at) { ContextMenuFor(hit)->exec(at); });
    connect(m_bar, &CGfxOutBarCtrl::filesDropped, this,
            [this](const std::vector<std::string>& paths) { m_panel.Drop(paths); });
    m_panel.Start();
}

CShortcutPage::~CShortcutPage()
{
    m_panel.Write();
}

CShortcutPage::Dialogs CShortcutPage::DesktopDialogs(sys::IMessageBox& messages)
{
    Dialogs d;
    d.addGroup = [&messages](QWidget* parent) -> std::optional<std::string> {
        CAddGroupDlg dialog(messages, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Name();
    };
    d.addFile = [&messages](QWidget* parent) -> std::optional<std::string> {
        CAddFileDlg dialog(messages, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Path();
    };
    d.addWebPage = [&messages](QWidget* parent) -> std::optional<WebPageInput> {
        CAddWebPageDlg dialog(messages, parent);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return WebPageInput{dialog.Name(), dialog.Address()};
    };
    return d;
}

QMenu* CShortcutPage::ContextMenuFor(const BarHit& hit)
{
    const panelmenu::Greyed greyed = m_panel.ContextMenu(hit);
    m_bar->update();
    delete m_menu;
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("menu%1").arg(panelmenu::kMenuId));
    for (const panelmenu::EntryText& e : panelmenu::kEntries) {
        QAction* action = m_menu->addAction(QString::fromUtf8(e.text));
        action->setEnabled(!greyed[e.entry]);
        const panelmenu::Entry entry = e.entry;
        connect(action, &QAction::triggered, this, [this, entry] {
            // The menu closes first; the command may open a dialog.
            QMetaObject::invokeMethod(
                this, [this, entry] { m_panel.Command(entry); }, Qt::QueuedConnection);
        });
    }
    return m_menu;
}

std::optional<std::string> CShortcutPage::RunAddGroup()
{
    return m_dialogs.addGroup(this);
}

std::optional<std::string> CShortcutPage::RunAddFile()
{
    return m_dialogs.addFile(this);
}

std::optional<WebPageInput> CShortcutPage::RunAddWebPage()
{
    return m_dialogs.addWebPage(this);
}

void CShortcutPage::BeginLabelEdit(const BarHit& hit)
{
    m_bar->BeginLabelEdit(hit);
}

void CShortcutPage::Redraw()
{
    m_bar->update();
}

void CShortcutPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(rect(), panelpages::Background());
}

void CShortcutPage::resizeEvent(QResizeEvent*)
{
    m_bar->setGeometry(rect());
}

namespace {

bool IsSwallowedKey(QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const int key = static_cast<QKeyEvent*>(event)->key();
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape;
}

} // namespace

void CShortcutPage::keyPressEvent(QKeyEvent* event)
{
    if (IsSwallowedKey(event)) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

bool CShortcutPage::eventFilter(QObject* watched, QEvent* event)
{
    // Enter and Escape meant for the bar reach neither it nor the page;
    // a label edit swallows them itself.
    if (watched == m_bar && IsSwallowedKey(event) &&
        static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape)
        return true;
    return QWidget::eventFilter(watched, event);
}

QWidget* MakeShortcutPage(ClientContext& context, QWidget* parent)
{
    return new CShortcutPage(context, parent);
}
