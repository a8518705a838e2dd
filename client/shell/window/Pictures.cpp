#include "client/shell/window/Pictures.h"

#include "client/common/SvgPicture.h"

#include <QImage>
#include <QPainter>

namespace pictures {

QPixmap Render(const QString& name, QSize size)
{
    return RenderSvg(QStringLiteral(":/pictures/%1.svg").arg(name), size);
}

namespace {

// `normal` with every pixel passed through `change` (non-premultiplied).
template <typename Change> QPixmap MapPixels(const QPixmap& normal, Change change)
{
    QImage image = normal.toImage().convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            line[x] = change(line[x]);
    }
    return QPixmap::fromImage(image);
}

} // namespace

QPixmap Hot(const QPixmap& normal)
{
    // A quarter of the way towards white.
    return MapPixels(normal, [](QRgb c) {
        auto lift = [](int v) {
            return v + (255 - v) / 4;
        };
        return qRgba(lift(qRed(c)), lift(qGreen(c)), lift(qBlue(c)), qAlpha(c));
    });
}

QPixmap Disabled(const QPixmap& normal)
{
    // Light grey and a little transparent.
    return MapPixels(normal, [](QRgb c) {
        const int grey = 150 + qGray(c) / 3;
        return qRgba(grey, grey, grey, qAlpha(c) * 3 / 4);
    });
}

QIcon ToolIcon(const QString& name, QSize size)
{
    const QPixmap normal = Render(name, size);
    QIcon icon;
    icon.addPixmap(normal, QIcon::Normal);
    icon.addPixmap(Hot(normal), QIcon::Active);
    icon.addPixmap(Disabled(normal), QIcon::Disabled);
    return icon;
}

namespace {

QIcon SizedIcon(const QString& name)
{
    QIcon icon;
    for (int side : {16, 22, 24, 32, 48, 64})
        icon.addPixmap(Render(name, QSize(side, side)));
    return icon;
}

} // namespace

QIcon MainIcon()
{
    return SizedIcon(QStringLiteral("app"));
}

QIcon OfflineIcon()
{
    return SizedIcon(QStringLiteral("tray-offline"));
}

} // namespace pictures
