#include "client/panel/DesktopEntry.h"
#include "client/panel/DesktopLinks.h"
#include "client/panel/ShortcutOpener.h"
#include "client/panel/SystemDrives.h"
#include "tests/panel/PanelTestDoubles.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace cp936::literals;
using namespace paneltest;

namespace {

// An icon index is one int with -1 for none; index 0 is an icon.
TEST(IconIndexes, NoneAndEveryIndexFromZero)
{
    EXPECT_FALSE(IconIndex());
    EXPECT_FALSE(IconIndex(std::nullopt));
    EXPECT_EQ(IconIndex().value_or(7), 7);
    for (int index : {0, 1, 169, 170, 65535}) {
        const IconIndex icon(index);
        EXPECT_TRUE(icon) << index;
        EXPECT_TRUE(icon.has_value()) << index;
        EXPECT_EQ(*icon, index);
        EXPECT_EQ(icon.value_or(-5), index);
    }
}

TEST(SystemDrives, RootHomeThenMountedUserFileSystems)
{
    const std::string mounts = "/dev/sda1 / ext4 rw 0 0\n"
                               "proc /proc proc rw 0 0\n"
                               "tmpfs /run tmpfs rw 0 0\n"
                               "/dev/sdb1 /media/ann/USB\\040Stick vfat rw 0 0\n"
                               "/dev/sdc1 /run/media/ann/Photos exfat rw 0 0\n"
                               "//server/share /mnt/share cifs rw 0 0\n"
                               "/dev/sdd1 /mnt/backup ext4 rw 0 0\n"
                               "/dev/sda2 /home ext4 rw 0 0\n"
                               "/dev/fd0 /media/floppy0 vfat rw 0 0\n"
                               "/dev/sde1 /mediator ext4 rw 0 0\n";
    EXPECT_EQ(SystemDrives::UserDrives(mounts, "/home/ann"),
              (std::vector<std::string>{"/", "/home/ann", "/media/ann/USB Stick",
                                        "/run/media/ann/Photos", "/mnt/backup"}));
    EXPECT_EQ(SystemDrives::FloppyMount(mounts), "/media/floppy0");
    EXPECT_EQ(SystemDrives::FloppyMount("/dev/sda1 / ext4 rw 0 0\n"), "");
    EXPECT_EQ(SystemDrives::UserDrives("", "/"), std::vector<std::string>{"/"});
}

TEST(SystemDrives, TheRunningSystemsDrivesAreFoldersListedOnce)
{
    SystemDrives drives;
    const std::vector<std::string> list = drives.Drives();
    ASSERT_FALSE(list.empty());
    std::set<std::string> seen;
    for (const std::string& path : list) {
        EXPECT_TRUE(std::filesystem::is_directory(cp936::ToUtf8(path))) << path;
        EXPECT_TRUE(seen.insert(path).second) << path;
    }
}

TEST(DesktopEntry, ExecIsSplitAsTheDesktopSplitsIt)
{
    struct Case
    {
        std::string exec;
        std::vector<std::string> command;
    };
    const Case cases[] = {
        {"gedit %U", {"gedit"}},
        {"  /opt/app/run\t--flag=1 %f ", {"/opt/app/run", "--flag=1"}},
        {"\"/opt/My App/run\" --x \"a \\\"b\\\"\"", {"/opt/My App/run", "--x", "a \"b\""}},
        {"sh -c \"echo 100%%\"", {"sh", "-c", "echo 100%"}},
        {"prog --file=%f", {"prog", "--file="}},
        {"", {}},
    };
    for (const Case& c : cases) {
        DesktopEntry entry;
        entry.exec = c.exec;
        EXPECT_EQ(entry.Command(), c.command) << c.exec;
    }
    DesktopEntry e =
        DesktopEntry::Parse("[Other]\nExec=no\n[Desktop Entry]\r\nType=Application\r\n"
                            "Exec = editor %F\r\nPath=/srv\r\n[Desktop Action x]\nExec=b\n");
    EXPECT_EQ(e.type, "Application");
    EXPECT_EQ(e.exec, "editor %F");
    EXPECT_EQ(e.path, "/srv");
}

class ShellFiles : public ::testing::Test
{
protected:
    std::string Executable(const std::string& name)
    {
        std::string path = dir.File(name, "#!/bin/sh\n");
        ::chmod(path.c_str(), 0755);
        return path;
    }
    TempFolder dir;
};

TEST_F(ShellFiles, LinksAreLaunchersAndSymbolicLinks)
{
    DesktopLinks links;
    const std::string program = Executable("bin/editor");
    const std::string launcher =
        dir.File("Editor.desktop", "[Desktop Entry]\nType=Application\nExec=" + program + " %U\n");
    const std::string web =
        dir.File("Site.desktop", "[Desktop Entry]\nType=Link\nURL=http://www.example.org/\n");
    const std::string doc = dir.File("notes.txt");
    const std::string link = dir.Path() + "/notes.lnk";
    ASSERT_EQ(::symlink("notes.txt", link.c_str()), 0);

    EXPECT_EQ(links.Resolve(launcher), program);
    EXPECT_EQ(links.Resolve(web), "http://www.example.org/");
    EXPECT_EQ(links.Resolve(link), doc);
    EXPECT_EQ(links.Resolve(doc), "");
    EXPECT_EQ(links.Resolve(dir.Path() + "/missing.desktop"), "");
    // A program named without a folder is found in PATH.
    const std::string sh =
        dir.File("Shell.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c x\n");
    EXPECT_EQ(links.Resolve(sh).back(), 'h');
    EXPECT_EQ(links.Resolve(sh).front(), '/');
}

// The opener with the program start and the desktop's opener recorded.
class Opening : public ShellFiles
{
protected:
    struct Start
    {
        std::string program;
        std::vector<std::string> args;
        std::string folder;
    };
    RecordingDesktop desktop;
    std::vector<std::string>& opened = desktop.opened;
    bool& result = desktop.result;
    std::vector<Start> started;
    ShortcutOpener opener{desktop,
                          [this](const std::string& program, const std::vector<std::string>& args,
                                 const std::string& folder) {
                              started.push_back({program, args, folder});
                              return result;
                          }};
};

TEST_F(Opening, ProgramsStartWithTheirFolderAndParameters)
{
    const std::string program = Executable("tools/run");
    CBarItem item = CBarItem::Make(0, "run", program);
    item.parameters = "-v \"two words\"";
    EXPECT_TRUE(opener.Open(item));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, program);
    EXPECT_EQ(started[0].args, (std::vector<std::string>{"-v", "two words"}));
    EXPECT_EQ(started[0].folder, dir.Path() + "/tools"); // the target itself is no folder
    item.workingDir = dir.Folder("work");
    EXPECT_TRUE(opener.Open(item));
    EXPECT_EQ(started[1].folder, dir.Path() + "/work");
    EXPECT_TRUE(opened.empty());
}

TEST_F(Opening, LaunchersRunTheirExecLine)
{
    const std::string program = Executable("bin/editor");
    const std::string launcher =
        dir.File("Editor.desktop",
                 "[Desktop Entry]\nType=Application\nExec=" + program + " --new %U\nPath=/tmp\n");
    EXPECT_TRUE(opener.Open(CBarItem::Make(0, "Editor", launcher)));
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].program, program);
    EXPECT_EQ(started[0].args, std::vector<std::string>{"--new"});
    EXPECT_EQ(started[0].folder, "/tmp");
    const std::string web =
        dir.File("Site.desktop", "[Desktop Entry]\nType=Link\nURL=http://www.example.org/\n");
    EXPECT_TRUE(opener.Open(CBarItem::Make(0, "Site", web)));
    EXPECT_EQ(opened, std::vector<std::string>{"http://www.example.org/"});
    const std::string broken = dir.File(
        "Broken.desktop", "[Desktop Entry]\nType=Application\nExec=no-such-program-here\n");
    EXPECT_FALSE(opener.Open(CBarItem::Make(0, "Broken", broken)));
}

TEST_F(Opening, EverythingElseGoesToTheDesktopsOpener)
{
    const std::string doc = dir.File("文档.txt");
    const std::string folder = dir.Folder("Music") + "/";
    EXPECT_TRUE(opener.Open(CBarItem::Make(0, "d", cp936::FromUtf8(doc))));
    EXPECT_TRUE(opener.Open(CBarItem::Make(0, "f", folder)));
    EXPECT_TRUE(opener.Open(CBarItem::Make(0, "w", "http://www.example.org/")));
    EXPECT_TRUE(opener.Open(CBarItem::Make(0, "m", "mailto:someone@example.org")));
    EXPECT_EQ(opened, (std::vector<std::string>{doc, folder, "http://www.example.org/",
                                                "mailto:someone@example.org"}));
    EXPECT_FALSE(opener.Open(CBarItem::Make(0, "x", dir.Path() + "/gone.txt")));
    EXPECT_FALSE(opener.Open(CBarItem::Make(0, "e", "")));
    result = false;
    EXPECT_FALSE(opener.Open(CBarItem::Make(0, "d", cp936::FromUtf8(doc))));
    EXPECT_TRUE(started.empty());
}

TEST_F(ShellFiles, AProgramReallyStartsInItsWorkingFolder)
{
    const std::string marker = dir.Path() + "/work/started";
    const std::string program =
        dir.File("tools/mark", "#!/bin/sh\npwd > started\necho \"$1\" >> started\n");
    ::chmod(program.c_str(), 0755);
    CBarItem item = CBarItem::Make(0, "mark", program);
    item.workingDir = dir.Folder("work");
    item.parameters = "hello";
    RecordingDesktop desktop;
    desktop.result = false;
    ShortcutOpener opener(desktop);
    ASSERT_TRUE(opener.Open(item));
    for (int i = 0; i < 100 && ReadBytes(marker).find("hello") == std::string::npos; ++i)
        ::usleep(20000);
    EXPECT_EQ(ReadBytes(marker), dir.Path() + "/work\nhello\n");
}

} // namespace
