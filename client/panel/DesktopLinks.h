#pragma once

#include "client/panel/PanelShell.h"

// Links of the Linux desktop: a launcher file (.desktop) points to the
// program of its Exec line or to its URL; a symbolic link to its target;
// anything else is no link.
class DesktopLinks : public IShellLinks
{
public:
    std::string Resolve(const std::string& path) override;
};
