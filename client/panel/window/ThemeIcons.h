#pragma once

#include "client/panel/PanelShell.h"

#include <QIcon>
#include <QPixmap>
#include <vector>

// The page's two image lists (16 and 32 pixels), which only grow, and the
// file-type icons of the desktop's icon theme that fill them: the icon a
// file manager shows for the path's MIME type.
class ThemeIcons : public IShellIcons
{
public:
    static constexpr int kSmall = 16;
    static constexpr int kLarge = 32;

    ThemeIcons();

    IconIndex IconFor(std::string_view path) override;
    int WebPageIcon() override;

    // The icon of a path as the theme has it; null when the path does not
    // exist. UTF-8.
    static QIcon FileIcon(const QString& path);

    const QPixmap& Small(int image) const;
    const QPixmap& Large(int image) const;
    int Count() const { return static_cast<int>(m_small.size()); }

private:
    int Append(const QIcon& icon);

    std::vector<QPixmap> m_small;
    std::vector<QPixmap> m_large;
    QPixmap m_none;
};
