#pragma once

#include <QIcon>
#include <QPixmap>
#include <QString>

// The client's own pictures, drawn as SVG under resources/pictures and
// compiled in. Names are the file names without ".svg".
namespace pictures {

QPixmap Render(const QString& name, QSize size);
// The hot (pointer over it) and disabled forms of a picture.
QPixmap Hot(const QPixmap& normal);
QPixmap Disabled(const QPixmap& normal);
// A toolbar icon with its normal, hot and disabled pictures.
QIcon ToolIcon(const QString& name, QSize size);
// Icon 128 (connected, the window's icon) and icon 250 (offline tray).
QIcon MainIcon();
QIcon OfflineIcon();

} // namespace pictures
