#include "client/common/SvgPicture.h"

#include <QImage>
#include <QPainter>
#include <QSvgRenderer>

QPixmap RenderSvg(const QString& path, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    if (renderer.isValid()) {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    }
    return QPixmap::fromImage(image);
}
