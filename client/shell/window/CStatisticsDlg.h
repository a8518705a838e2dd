#pragma once

#include "client/shell/ConnectionStatistics.h"

#include <QDialog>
#include <QTimer>

class QLabel;
struct ClientContext;

// "统计信息" (dialog 184): the line's address, traffic, speed and time
// connected, refreshed once a second while the line list fits one entry.
class CStatisticsDlg : public QDialog
{
    Q_OBJECT
public:
    CStatisticsDlg(stats::StatisticsSources sources, QWidget* parent = nullptr);

    const stats::ConnectionStatistics& Statistics() const { return m_statistics; }
    bool Refreshing() const { return m_timer1.isActive(); }
    QLabel* Picture() const { return m_picture; }
    // One tick of timer 1 (tests drive it without waiting).
    void OnTimer1();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ShowTexts();

    stats::ConnectionStatistics m_statistics;
    QTimer m_timer1;
    QLabel* m_ip;
    QLabel* m_sent;
    QLabel* m_received;
    QLabel* m_speed;
    QLabel* m_time;
    QLabel* m_picture;
};

// The commands "统计" and the tray's "连接状态".
void OpenStatistics(ClientContext& context, QWidget* parent);
