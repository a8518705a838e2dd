#pragma once

#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

class QMenu;
class QSystemTrayIcon;

// The notification-area icon of the main window: icon 250 or 128, the
// tooltip (CP936, already cut to its field) and the context menu. The tray
// may not exist yet when the client starts (at login) or at all on some
// desktops: the icon is retried for a while, and Available() tells the
// window whether hiding into the tray is safe.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    static constexpr int kOfflineIcon = 250;
    static constexpr int kConnectedIcon = 128;
    static constexpr int kRetryIntervalMs = 2000;
    static constexpr int kRetryCount = 30; // one minute

    // `trayExists` asks whether the desktop has a tray (default: Qt's
    // answer).
    explicit TrayIcon(QObject* parent = nullptr, std::function<bool()> trayExists = {});
    ~TrayIcon() override;

    // Adds the icon (or starts retrying); `menu` stays owned by the caller.
    void Add(int iconId, const std::string& tooltip, QMenu* menu);
    void Remove();
    void SetIcon(int iconId);
    void SetTooltip(const std::string& tooltip);

    int IconId() const { return m_iconId; }
    const std::string& Tooltip() const { return m_tooltip; }
    bool Added() const { return m_added; }
    // True while the icon is shown in an existing tray.
    bool Available() const;
    QSystemTrayIcon* Icon() const { return m_icon.get(); }

signals:
    void doubleClicked();
    void contextMenuRequested();
    // The tray appeared after the start (the retry succeeded).
    void availabilityChanged(bool available);

private:
    void TryShow();
    void Apply();

    std::function<bool()> m_trayExists;
    std::unique_ptr<QSystemTrayIcon> m_icon;
    QTimer m_retry;
    int m_retriesLeft = kRetryCount;
    int m_iconId = kOfflineIcon;
    std::string m_tooltip;
    bool m_added = false;
};
