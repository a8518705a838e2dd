#pragma once

#include <QPixmap>
#include <QRect>
#include <QSize>

// The background picture of the shortcut, services and contact pages
// (bitmap 139) at its own size; the pages stretch it over themselves and
// place their controls at its points, scaled the same way.
namespace panelpages {

inline constexpr QSize kBackgroundSize(200, 260);

QPixmap Background();

// `nominal`, a rectangle of the bitmap, on a page of `page` pixels.
QRect Scaled(const QRect& nominal, const QSize& page);

} // namespace panelpages
