#include "client/shell/window/TrayIcon.h"

#include "client/common/Gbk.h"
#include "client/shell/window/Pictures.h"

#include <QMenu>
#include <QSystemTrayIcon>

TrayIcon::TrayIcon(QObject* parent, std::function<bool()> trayExists)
    : QObject(parent), m_trayExists(std::move(trayExists))
{
    if (!m_trayExists)
        m_trayExists = [] {
            return QSystemTrayIcon::isSystemTrayAvailable();
        };
    m_retry.setInterval(kRetryIntervalMs);
    connect(&m_retry, &QTimer::timeout, this, [this] { TryShow(); });
}

TrayIcon::~TrayIcon()
{
    Remove();
}

void TrayIcon::Add(int iconId, const std::string& tooltip, QMenu* menu)
{
    m_iconId = iconId;
    m_tooltip = tooltip;
    m_added = true;
    m_icon = std::make_unique<QSystemTrayIcon>();
    m_icon->setContextMenu(menu);
    connect(m_icon.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                if (reason == QSystemTrayIcon::DoubleClick)
                    emit doubleClicked();
                else if (reason == QSystemTrayIcon::Context)
                    emit contextMenuRequested();
            });
    if (menu != nullptr)
        connect(menu, &QMenu::aboutToShow, this, [this] { emit contextMenuRequested(); });
    Apply();
    m_retriesLeft = kRetryCount;
    TryShow();
}

void TrayIcon::Remove()
{
    m_retry.stop();
    m_added = false;
    if (m_icon) {
        m_icon->hide();
        m_icon.reset();
    }
}

void TrayIcon::SetIcon(int iconId)
{
    m_iconId = iconId;
    Apply();
}

void TrayIcon::SetTooltip(const std::string& tooltip)
{
    m_tooltip = tooltip;
    Apply();
}

bool TrayIcon::Available() const
{
    return m_icon && m_icon->isVisible() && m_trayExists();
}

void TrayIcon::Apply()
{
    if (!m_icon)
        return;
    m_icon->setIcon(m_iconId == kConnectedIcon ? pictures::MainIcon() : pictures::OfflineIcon());
    // The text keeps the system's CR LF; a desktop tooltip breaks at LF
    // alone and would show the CR.
    m_icon->setToolTip(FromGbk(m_tooltip).replace(QLatin1String("\r\n"), QLatin1String("\n")));
}

void TrayIcon::TryShow()
{
    if (!m_icon)
        return;
    if (m_trayExists()) {
        m_retry.stop();
        m_icon->show();
        emit availabilityChanged(true);
        return;
    }
    if (m_retriesLeft-- > 0) {
        if (!m_retry.isActive())
            m_retry.start();
        return;
    }
    m_retry.stop();
}
