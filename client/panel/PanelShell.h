#pragma once

#include "client/panel/CBarFolder.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The desktop services the shortcut panel uses, each small enough for a
// test to replace. Paths and addresses are CP936 texts of the system.

// An index into the page's image lists, or none. It is one int (none is
// -1), so a lookup hands it back in a register: GCC builds a returned
// std::optional<int> on the stack and reads it back whole, a stall at every
// item of a load.
class IconIndex
{
public:
    constexpr IconIndex() noexcept = default;
    constexpr IconIndex(std::nullopt_t) noexcept {}
    // Indices count up from 0.
    constexpr IconIndex(int index) noexcept : m_index(index) {}

    constexpr bool has_value() const noexcept { return m_index >= 0; }
    constexpr explicit operator bool() const noexcept { return has_value(); }
    constexpr int operator*() const noexcept { return m_index; }
    constexpr int value_or(int otherwise) const noexcept
    {
        return has_value() ? m_index : otherwise;
    }

private:
    int m_index = -1;
};

// Icons for items: an index into the page's image lists.
class IShellIcons
{
public:
    virtual ~IShellIcons() = default;
    // The file-type icon of an existing path, added to both image lists;
    // nothing for a path that does not exist.
    virtual IconIndex IconFor(std::string_view path) = 0;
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
