#include "client/panel/window/ThemeIcons.h"

#include "client/common/Gbk.h"

#include <QDir>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QMimeDatabase>

namespace {

// Without a desktop session Qt names no theme; the icons a file manager
// shows are then those of the theme installed with the desktop.
void ChooseTheme()
{
    if (!QIcon::themeName().isEmpty() && QIcon::themeName() != QLatin1String("hicolor"))
        return;
    for (const char* theme : {"Adwaita", "breeze", "gnome"})
        if (QDir(QStringLiteral("/usr/share/icons/%1").arg(QLatin1String(theme))).exists()) {
            QIcon::setThemeName(QLatin1String(theme));
            return;
        }
}

} // namespace

ThemeIcons::ThemeIcons()
{
    ChooseTheme();
}

QIcon ThemeIcons::FileIcon(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    static QMimeDatabase mimes;
    const QMimeType type = mimes.mimeTypeForFile(info);
    QIcon icon = QIcon::fromTheme(type.iconName());
    if (icon.isNull())
        icon = QIcon::fromTheme(type.genericIconName());
    if (icon.isNull()) {
        static QFileIconProvider provider;
        icon = provider.icon(info);
    }
    return icon;
}

IconIndex ThemeIcons::IconFor(std::string_view path)
{
    const QIcon icon = FileIcon(FromGbk(path));
    if (icon.isNull())
        return std::nullopt;
    return Append(icon);
}

int ThemeIcons::WebPageIcon()
{
    return Append(QIcon(QStringLiteral(":/panel/web-page.svg")));
}

int ThemeIcons::Append(const QIcon& icon)
{
    m_small.push_back(icon.pixmap(kSmall, kSmall));
    m_large.push_back(icon.pixmap(kLarge, kLarge));
    return Count() - 1;
}

const QPixmap& ThemeIcons::Small(int image) const
{
    return image >= 0 && image < Count() ? m_small[static_cast<std::size_t>(image)] : m_none;
}

const QPixmap& ThemeIcons::Large(int image) const
{
    return image >= 0 && image < Count() ? m_large[static_cast<std::size_t>(image)] : m_none;
}
