#pragma once

#include "client/panel/PanelShell.h"

#include <string>
#include <string_view>
#include <vector>

// The file systems of "我的电脑" on Linux: "/", the home folder, then every
// user file system mounted from a block device under /media, /run/media or
// /mnt, in the order of the mount table. A floppy (/dev/fd*) is listed on
// its own.
class SystemDrives : public IDriveList
{
public:
    std::vector<std::string> Drives() override;
    std::string Floppy() override;

    // The same from a mount table's text (as /proc/self/mounts) and a home
    // folder; UTF-8 paths.
    static std::vector<std::string> UserDrives(std::string_view mounts, const std::string& home);
    static std::string FloppyMount(std::string_view mounts);
};
