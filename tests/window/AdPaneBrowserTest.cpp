#include "client/shell/window/AdPane.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLayout>
#include <QTemporaryDir>
#include <QThread>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

TEST(AdPaneBrowser, ShowsTheLocalPageWithoutMenuScrollBarsOrBorder)
{
    AdPane pane(true);
    ASSERT_TRUE(pane.HasBrowser());
    QWebEngineView* view = pane.View();
    EXPECT_EQ(view->contextMenuPolicy(), Qt::NoContextMenu);
    EXPECT_FALSE(view->settings()->testAttribute(QWebEngineSettings::ShowScrollBars));
    EXPECT_EQ(pane.layout()->contentsMargins(), QMargins());

    bool finished = false;
    bool loaded = false;
    QObject::connect(&pane, &AdPane::loadFinished, [&](bool ok) {
        finished = true;
        loaded = ok;
    });
    pane.resize(250, 118);
    pane.show();
    const QUrl page = QUrl::fromLocalFile(QString::fromUtf8(KORVANEL_DIST_DIR) +
                                          QStringLiteral("/DefaultAD.html"));
    pane.Navigate(page);
    EXPECT_EQ(pane.Url(), page);
    QElapsedTimer t;
    t.start();
    while (!finished && t.elapsed() < 20000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    ASSERT_TRUE(finished) << "the page did not load";
    EXPECT_TRUE(loaded);
    EXPECT_EQ(view->title().toStdString(), "ADSL拨号客户端");
}

QUrl DistPage(const char* name)
{
    return QUrl::fromLocalFile(QString::fromUtf8(KORVANEL_DIST_DIR) + QLatin1Char('/') +
                               QString::fromUtf8(name));
}

struct FallbackCase
{
    const char* name;
    QUrl page;
    QUrl shown; // what the pane ends on
    const char* title;
};

// The connected page: the configured one when it loads, else our own.
TEST(AdPaneBrowser, TheConnectedPageFallsBackToOurOwnPage)
{
    const QUrl local = DistPage("ConnectedAD.html");
    const FallbackCase cases[] = {
        {"empty setting", QUrl(), local, "ADSL拨号客户端已连接"},
        // Nothing listens on port 9 of this machine.
        {"unreachable page", QUrl(QStringLiteral("http://127.0.0.1:9/ad/online.html")), local,
         "ADSL拨号客户端已连接"},
        {"page that loads", DistPage("DefaultAD.html"), DistPage("DefaultAD.html"),
         "ADSL拨号客户端"},
    };
    for (const FallbackCase& c : cases) {
        AdPane pane(true);
        pane.resize(250, 118);
        pane.show();
        QString title;
        QObject::connect(pane.View(), &QWebEngineView::titleChanged,
                         [&](const QString& t) { title = t; });
        pane.Navigate(c.page, local);
        QElapsedTimer t;
        t.start();
        while (title != QString::fromUtf8(c.title) && t.elapsed() < 20000) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QThread::msleep(5);
        }
        EXPECT_EQ(title.toStdString(), c.title) << c.name;
        EXPECT_EQ(pane.Url(), c.shown) << c.name;
        EXPECT_EQ(pane.View()->url(), c.shown) << c.name;
    }
}

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    if (::geteuid() == 0)
        ::setenv("QTWEBENGINE_DISABLE_SANDBOX", "1", 0);
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
