#include "client/shell/window/HelpViewer.h"

#include "client/shell/window/Pictures.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

HelpViewer::HelpViewer(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("ADSL拨号客户端帮助"));
    setWindowIcon(pictures::MainIcon());
    resize(560, 460);
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QHBoxLayout;
    auto* back = new QPushButton(QStringLiteral("后退"), this);
    auto* home = new QPushButton(QStringLiteral("主页"), this);
    bar->addWidget(back);
    bar->addWidget(home);
    bar->addStretch();
    layout->addLayout(bar);
    m_browser = new Browser(m_file, this);
    m_browser->setOpenExternalLinks(false);
    m_browser->setOpenLinks(true);
    layout->addWidget(m_browser);
    back->setEnabled(false);
    connect(m_browser, &QTextBrowser::backwardAvailable, back, &QPushButton::setEnabled);
    connect(back, &QPushButton::clicked, m_browser, &QTextBrowser::backward);
    connect(home, &QPushButton::clicked, m_browser, &QTextBrowser::home);
}

bool HelpViewer::OpenFile(const std::string& path)
{
    if (!m_file.Open(path))
        return false;
    std::string page;
    const std::string topic = m_file.DefaultTopic();
    if (!m_file.Read(topic, page))
        return false;
    m_browser->clearHistory();
    m_browser->setSource(QUrl(QStringLiteral("chm:") + QString::fromStdString(topic)));
    return true;
}

QString HelpViewer::CurrentPage() const
{
    return m_browser->source().path();
}

QString HelpViewer::PageText() const
{
    return m_browser->toPlainText();
}

QVariant HelpViewer::Browser::loadResource(int type, const QUrl& name)
{
    QString path = name.path();
    if (!path.startsWith(QLatin1Char('/')))
        path.prepend(QLatin1Char('/'));
    std::string bytes;
    if (!m_file.Read(path.toStdString(), bytes))
        return QTextBrowser::loadResource(type, QUrl());
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}
