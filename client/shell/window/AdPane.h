#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineView;
class QLabel;

// The advertisement pane at the bottom of the main window: an embedded
// browser without border, scroll bars or context menu. Built without the
// browser (tests, screenshots of the bare window) it shows the address it
// would show.
class AdPane : public QWidget
{
    Q_OBJECT
public:
    AdPane(bool withBrowser, QWidget* parent = nullptr);

    void Navigate(const QUrl& url);
    QUrl Url() const { return m_url; }
    bool HasBrowser() const { return m_view != nullptr; }
    QWebEngineView* View() const { return m_view; }

signals:
    void loadFinished(bool ok);

private:
    QWebEngineView* m_view = nullptr;
    QLabel* m_placeholder = nullptr;
    QUrl m_url;
};
