#include "client/settings/window/CSettingsDlg.h"

#include "client/common/CPageTabCtrl.h"
#include "client/common/ClientContext.h"
#include "client/settings/DesktopProxy.h"
#include "client/settings/window/CProxySettingsPage.h"
#include "client/settings/window/CRunSettingsPage.h"
#include "client/settings/window/CShutdownSettingsPage.h"
#include "client/settings/window/CUpgradeSettingsPage.h"
#include "platform/system/ProgramFolder.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

CSettingsDlg::CSettingsDlg(const SettingsServices& services, QWidget* parent)
    : QDialog(parent), m_tabs(new CPageTabCtrl(this)),
      m_run(new CRunSettingsPage(services.config, services.autostart, services.programPath)),
      m_upgrade(new CUpgradeSettingsPage(services.config)),
      m_shutdown(new CShutdownSettingsPage(services.config, services.messages, services.clock)),
      m_proxy(new CProxySettingsPage(services.proxy, services.messages)),
      m_ok(new QPushButton(QStringLiteral("确定"), this)),
      m_cancel(new QPushButton(QStringLiteral("取消"), this)),
      m_apply(new QPushButton(QStringLiteral("应用"), this))
{
    setObjectName(QStringLiteral("settings"));
    setWindowTitle(QStringLiteral("用户设置"));
    m_tabs->AddPage(QStringLiteral("运行设置"), m_run);
    m_tabs->AddPage(QStringLiteral("升级设置"), m_upgrade);
    m_tabs->AddPage(QStringLiteral("关机设置"), m_shutdown);
    m_tabs->AddPage(QStringLiteral("代理设置"), m_proxy);
    m_tabs->CreatePages();
    m_tabs->setMinimumSize(400, 300);

    for (QPushButton* button : {m_ok, m_cancel, m_apply}) {
        button->setAutoDefault(false);
        button->setMinimumWidth(80);
    }
    m_apply->setEnabled(false);
    connect(m_ok, &QPushButton::clicked, this, [this] {
        if (m_modified == 1)
            ApplyPages();
        accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_apply, &QPushButton::clicked, this, [this] {
        ApplyPages();
        SetModified(0);
    });

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_apply);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_tabs, 1);
    layout->addLayout(buttons);
}

void CSettingsDlg::ApplyPages()
{
    m_upgrade->Apply();
    m_run->Apply();
    m_shutdown->Apply();
    m_proxy->Apply();
}

void CSettingsDlg::SetModified(int wParam)
{
    m_modified = wParam == 1 ? 1 : 0;
    m_apply->setEnabled(m_modified == 1);
}

bool CSettingsDlg::event(QEvent* event)
{
    if (event->type() == SettingsNoticeEvent::kType) {
        SetModified(static_cast<SettingsNoticeEvent*>(event)->WParam());
        return true;
    }
    return QDialog::event(event);
}

void CSettingsDlg::keyPressEvent(QKeyEvent* event)
{
    // Only the buttons and the close box end the window.
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void OpenSettings(ClientContext& context, QWidget* parent)
{
    settings::DesktopProxy proxy;
    SettingsServices services{context.config,         context.messageBox,
                              context.clock,          proxy,
                              sys::AutostartFolder(), sys::ProgramFolder() + "Korvanel"};
    CSettingsDlg dialog(services, parent);
    dialog.exec();
}
