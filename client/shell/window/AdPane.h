#pragma once

#include <QUrl>
#include <QWidget>

class QWebEngineLoadingInfo;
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
    // Shows `page`, or `fallback` (a local page) when `page` is empty or
    // cannot be loaded: the pane never shows the browser's error page.
    void Navigate(const QUrl& page, const QUrl& fallback);
    // The page asked for last; the fallback once it has replaced a page
    // that failed.
    QUrl Url() const { return m_url; }
    bool HasBrowser() const { return m_view != nullptr; }
    QWebEngineView* View() const { return m_view; }

signals:
    void loadFinished(bool ok);

private:
    void OnLoading(const QWebEngineLoadingInfo& info);

    QWebEngineView* m_view = nullptr;
    QLabel* m_placeholder = nullptr;
    QUrl m_url;
    QUrl m_fallback;
};
