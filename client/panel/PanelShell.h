#pragma once

#include "client/panel/CBarFolder.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The desktop services the shortcut panel uses, each small enough for a
// test to replace. Paths and addresses are CP936 texts of the system.

// Icons for items: an index into the page's image lists.
class IShellIcons
{
public:
    virtual ~IShellIcons() = default;
    // The file-type icon of an existing path, added to both image lists;
    // nothing for a path that does not exist.
    virtual std::optional<int> IconFor(std::string_view path) = 0;
    // Our own web-page icon.
    virtual int WebPageIcon() = 0;
};

// Desktop launchers and symbolic links.
class IShellLinks
{
public:
    virtual ~IShellLinks() = default;
    // What a link points to; empty when the path is no link.
    virtual std::string Resolve(const std::string& path) = 0;
};

// The file systems a user sees, for "我的电脑".
class IDriveList
{
public:
    virtual ~IDriveList() = default;
    // "/", the home folder and the mounted user file systems, in that order.
    virtual std::vector<std::string> Drives() = 0;
    // Where a floppy is mounted; empty when none is.
    virtual std::string Floppy() = 0;
};

// Opens an item as a double click on the desktop would.
class IItemOpener
{
public:
    virtual ~IItemOpener() = default;
    virtual bool Open(const CBarItem& item) = 0;
};
