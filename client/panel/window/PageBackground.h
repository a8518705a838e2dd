#pragma once

#include <QPixmap>
#include <QSize>

// The background picture of the shortcut, services and contact pages
// (bitmap 139), at its own
// size; the pages stretch it over themselves.
namespace panelpages {

inline constexpr QSize kBackgroundSize(240, 320);

QPixmap Background();

} // namespace panelpages
