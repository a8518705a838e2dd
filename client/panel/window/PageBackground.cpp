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

} // namespace panelpages
