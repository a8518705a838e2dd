#include "client/panel/window/CServicesPage.h"

#include "client/common/CLinkLabel.h"
#include "client/common/ClientContext.h"
#include "client/common/ClientLinks.h"
#include "client/common/Gbk.h"
#include "client/panel/window/PageBackground.h"
#include "platform/system/Opener.h"

#include <QIcon>
#include <QPainter>

namespace {

// Icons 173, 272 and 171 on the background at these points of the bitmap;
// each link beside its icon.
struct Service
{
    const char* icon;
    int y;
    const char* text;
};
constexpr Service kServices[] = {
    {"service-navigation", 75, "宽带导航"},
    {"service-company", 145, "岚桥科技"},
    {"service-phone", 215, "网络电话"},
};
constexpr int kIconX = 20;
constexpr int kLinkX = 62;

} // namespace

CServicesPage::CServicesPage(sys::IOpener& opener, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("servicesPage"));
    CLinkLabel* links[3];
    for (int i = 0; i < 3; ++i) {
        links[i] = new CLinkLabel(QString::fromUtf8(kServices[i].text), this);
    }
    m_navigation = links[0];
    m_maker = links[1];
    m_phone = links[2];
    auto open = [&opener](std::string (*address)()) {
        return [&opener, address] {
            opener.Open(cp936::ToUtf8(address()));
        };
    };
    connect(m_navigation, &CLinkLabel::clicked, this, open(&links::BroadbandPortal));
    connect(m_maker, &CLinkLabel::clicked, this, open(&links::MakerSite));
    connect(m_phone, &CLinkLabel::clicked, this, open(&links::NetPhone));
}

void CServicesPage::resizeEvent(QResizeEvent*)
{
    CLinkLabel* const links[] = {m_navigation, m_maker, m_phone};
    for (int i = 0; i < 3; ++i) {
        const QRect place = panelpages::Scaled(QRect(kLinkX, kServices[i].y, 120, 32), size());
        links[i]->setGeometry(place.x(), place.center().y() - 10, place.width(), 20);
    }
}

void CServicesPage::paintEvent(QPaintEvent*)
{
    QPixmap background = panelpages::Background();
    {
        QPainter onBitmap(&background);
        for (const Service& s : kServices)
            onBitmap.drawPixmap(
                kIconX, s.y,
                QIcon(QStringLiteral(":/panel/%1.svg").arg(QLatin1String(s.icon))).pixmap(32, 32));
    }
    QPainter p(this);
    p.drawPixmap(rect(), background);
}

QWidget* MakeServicesPage(ClientContext& context, QWidget* parent)
{
    return new CServicesPage(context.opener, parent);
}
