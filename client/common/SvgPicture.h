#pragma once

#include <QPixmap>
#include <QSize>
#include <QString>

// An SVG drawing (a file or a resource path such as ":/pictures/app.svg")
// rendered at `size`; transparent when it cannot be read.
QPixmap RenderSvg(const QString& path, QSize size);
