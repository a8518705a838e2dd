#include "client/shell/window/AdPane.h"

#include <QLabel>
#include <QVBoxLayout>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineSettings>
#include <QWebEngineView>

AdPane::AdPane(bool withBrowser, QWidget* parent) : QWidget(parent)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (withBrowser) {
        m_view = new QWebEngineView(this);
        // Right-clicks show nothing.
        m_view->setContextMenuPolicy(Qt::NoContextMenu);
        QWebEngineSettings* s = m_view->settings();
        s->setAttribute(QWebEngineSettings::ShowScrollBars, false);
        s->setAttribute(QWebEngineSettings::FocusOnNavigationEnabled, false);
        // A failed load is answered with our own page instead.
        s->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
        m_view->page()->setBackgroundColor(QColor(123, 63, 196));
        connect(m_view, &QWebEngineView::loadFinished, this, &AdPane::loadFinished);
        connect(m_view->page(), &QWebEnginePage::loadingChanged, this,
                [this](const QWebEngineLoadingInfo& info) { OnLoading(info); });
        layout->addWidget(m_view);
    } else {
        m_placeholder = new QLabel(this);
        m_placeholder->setAlignment(Qt::AlignCenter);
        m_placeholder->setWordWrap(true);
        m_placeholder->setStyleSheet(
            QStringLiteral("QLabel { color: white; font-size: 12px;"
                           " background: qlineargradient(x1:0, y1:0, x2:1, y2:1, stop:0 #7b3fc4, "
                           "stop:1 #f0c0fd); }"));
        layout->addWidget(m_placeholder);
    }
}

void AdPane::Navigate(const QUrl& page, const QUrl& fallback)
{
    if (page.isEmpty()) {
        Navigate(fallback);
        return;
    }
    Navigate(page);
    m_fallback = fallback;
}

void AdPane::OnLoading(const QWebEngineLoadingInfo& info)
{
    // Only a failure of the page asked for last counts: a load that a later
    // navigation stopped reports a failure too.
    if (info.status() != QWebEngineLoadingInfo::LoadFailedStatus || m_fallback.isEmpty() ||
        info.url() != m_url)
        return;
    const QUrl fallback = m_fallback;
    Navigate(fallback);
}

void AdPane::Navigate(const QUrl& url)
{
    m_url = url;
    m_fallback = QUrl();
    if (m_view != nullptr) {
        m_view->load(url);
        return;
    }
    m_placeholder->setText(url.isLocalFile()
                               ? QStringLiteral("宽带生活 一点即通")
                               : QStringLiteral("已连接 · 在线推荐\n%1").arg(url.host()));
}
