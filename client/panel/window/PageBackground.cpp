#include "client/panel/window/PageBackground.h"

#include <QPainter>
#include <QSvgRenderer>

namespace panelpages {

QPixmap Background()
{
    QPixmap pixmap(kBackgroundSize);
    pixmap.fill(Qt::white);
    QPainter p(&pixmap);
    QSvgRenderer(QStringLiteral(":/panel/page-background.svg")).render(&p);
    return pixmap;
}

QRect Scaled(const QRect& nominal, const QSize& page)
{
    const double sx = double(page.width()) / kBackgroundSize.width();
    const double sy = double(page.height()) / kBackgroundSize.height();
    return QRect(int(nominal.x() * sx), int(nominal.y() * sy), int(nominal.width() * sx),
                 int(nominal.height() * sy));
}

} // namespace panelpages
