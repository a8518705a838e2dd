#include "client/panel/window/CContactPage.h"

#include "client/common/CLinkLabel.h"
#include "client/common/ClientContext.h"
#include "client/common/ClientLinks.h"
#include "client/common/Gbk.h"
#include "client/panel/window/PageBackground.h"
#include "platform/system/Opener.h"

#include <QLabel>
#include <QPainter>

const QColor CContactPage::kSloganColor(3, 26, 114);
const QColor CContactPage::kEmailColor(27, 78, 104);

namespace {

// "宋体", bold, `pixels` high; a Song face of the desktop stands in.
QFont SongBold(int pixels)
{
    QFont font;
    font.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"),
                      QStringLiteral("AR PL UMing CN"), QStringLiteral("WenQuanYi Zen Hei")});
    font.setPixelSize(pixels);
    font.setWeight(QFont::Bold);
    return font;
}

QLabel* ColouredLabel(const QString& text, const QColor& colour, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    label->setAttribute(Qt::WA_TranslucentBackground);
    return label;
}

} // namespace

CContactPage::CContactPage(sys::IOpener& opener, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("contactPage"));
    m_slogan = ColouredLabel(QStringLiteral("有线宽带，无限沟通！"), kSloganColor, this);
    m_slogan->setObjectName(QStringLiteral("slogan"));
    m_slogan->setFont(SongBold(16));

    m_company = new CLinkLabel(FromGbk(links::CompanyName()), this);

    m_emailLabel = ColouredLabel(QStringLiteral("E-mail:"), kEmailColor, this);
    m_emailLabel->setObjectName(QStringLiteral("emailLabel"));
    m_email = new CLinkLabel(FromGbk(links::SupportEmail()), this);
    m_email->setFont(SongBold(14));

    connect(m_company, &CLinkLabel::clicked, this,
            [&opener] { opener.Open(cp936::ToUtf8(links::MakerSite())); });
    connect(m_email, &CLinkLabel::clicked, this,
            [&opener] { opener.Open("mailto:" + cp936::ToUtf8(links::SupportEmail())); });
}

void CContactPage::resizeEvent(QResizeEvent*)
{
    // Rows at points of the bitmap; each keeps the height of its text.
    const struct
    {
        QWidget* widget;
        int y;
        int height;
    } rows[] = {
        {m_slogan, 60, 24}, {m_company, 115, 20}, {m_emailLabel, 160, 20}, {m_email, 182, 20}};
    for (const auto& row : rows) {
        const QRect place = panelpages::Scaled(QRect(12, row.y, 184, 20), size());
        row.widget->setGeometry(place.x(), place.y(), place.width(), row.height);
    }
}

void CContactPage::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawPixmap(rect(), panelpages::Background());
}

QWidget* MakeContactPage(ClientContext& context, QWidget* parent)
{
    return new CContactPage(context.opener, parent);
}
