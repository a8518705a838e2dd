// scripts/install-pppd-backend.sh, installing under a test root (--root):
// what lands where with which mode, the group, the unit as systemd reads it,
// and the uninstall.
#include "platform/system/AtomicFile.h"
#include "tests/services/pppd/ProgramRun.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

const std::string kScript = std::string(KORVANEL_SOURCE_DIR) + "/scripts/install-pppd-backend.sh";
const std::string kSystemFiles = std::string(KORVANEL_SOURCE_DIR) + "/services/pppd/system";
const std::string kBuild = KORVANEL_BUILD_DIR;

std::string Read(const std::string& path)
{
    std::string text;
    sys::ReadWholeFile(path, text);
    return text;
}

mode_t ModeOf(const std::string& path)
{
    struct stat st
    {
    };
    if (::lstat(path.c_str(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

std::size_t Count(const std::string& text, const std::string& what)
{
    std::size_t n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

class InstallScriptTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/kinst-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        m_root = tmpl;
        fs::create_directories(m_root + "/etc");
        std::ofstream(m_root + "/etc/group") << "root:x:0:\n";
        std::ofstream(m_root + "/etc/gshadow") << "root:*::\n";
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::remove_all(m_root, ignored);
    }

    ProgramRun Install(std::vector<std::string> more = {}, uid_t user = 0) const
    {
        std::vector<std::string> argv{"/bin/bash", kScript, "--root", m_root, "--build", kBuild};
        argv.insert(argv.end(), more.begin(), more.end());
        ProgramRun::Setup setup;
        setup.user = user;
        return ProgramRun::Start(argv, setup);
    }

    std::string Path(const std::string& inside) const { return m_root + inside; }

    std::string m_root;
};

const char* const kInstalled[] = {"/usr/lib/korvanel/korvanel-lined",
                                  "/usr/lib/korvanel/korvanel-pppd-hook",
                                  "/etc/systemd/system/korvanel-lined.service",
                                  "/etc/ppp/ip-up.d/korvanel", "/etc/ppp/ip-down.d/korvanel"};

TEST_F(InstallScriptTest, PutsEveryPieceInPlaceWithItsMode)
{
    const ProgramRun run = Install();
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string lined = Path("/usr/lib/korvanel/korvanel-lined");
    const std::string hook = Path("/usr/lib/korvanel/korvanel-pppd-hook");
    EXPECT_EQ(ModeOf(lined), 0755u);
    EXPECT_EQ(ModeOf(hook), 0755u);
    EXPECT_EQ(Read(lined), Read(kBuild + "/dist/korvanel-lined"));
    EXPECT_EQ(Read(hook), Read(kBuild + "/dist/korvanel-pppd-hook"));
    const std::string unit = Path("/etc/systemd/system/korvanel-lined.service");
    EXPECT_EQ(ModeOf(unit), 0644u);
    EXPECT_EQ(Read(unit), Read(kSystemFiles + "/korvanel-lined.service"));
    EXPECT_NE(Read(unit).find("\nKillMode=process\n"), std::string::npos);
    EXPECT_NE(Read(unit).find("\nExecStart=/usr/lib/korvanel/korvanel-lined --pppd\n"),
              std::string::npos);
    for (const char* script : {"/ip-up.d/korvanel", "/ip-down.d/korvanel"}) {
        const std::string installed = Path(std::string("/etc/ppp") + script);
        EXPECT_EQ(ModeOf(installed), 0755u) << script;
        EXPECT_EQ(Read(installed), Read(kSystemFiles + script)) << script;
    }
    EXPECT_EQ(Count(Read(Path("/etc/group")), "\nnetdev:x:"), 1u);
    // Nothing else: no state or run folder, which systemd makes.
    EXPECT_FALSE(fs::exists(Path("/var/lib/korvanel")));
    EXPECT_FALSE(fs::exists(Path("/run/korvanel")));
}

TEST_F(InstallScriptTest, ASecondInstallChangesNothingAndAnExistingGroupIsKept)
{
    std::ofstream(m_root + "/etc/group", std::ios::app) << "netdev:x:108:alice\n";
    ASSERT_EQ(Install().status, 0);
    ASSERT_EQ(Install().status, 0);
    const std::string groups = Read(Path("/etc/group"));
    EXPECT_EQ(Count(groups, "netdev:"), 1u);
    EXPECT_NE(groups.find("netdev:x:108:alice\n"), std::string::npos);
    for (const char* file : kInstalled)
        EXPECT_TRUE(fs::exists(Path(file))) << file;
}

TEST_F(InstallScriptTest, AnotherGroupIsMadeAndNamedToTheService)
{
    const ProgramRun run = Install({"--group", "dialers"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(Read(Path("/etc/group")).find("\ndialers:x:"), std::string::npos);
    EXPECT_EQ(Read(Path("/etc/group")).find("netdev"), std::string::npos);
    const std::string unit = Read(Path("/etc/systemd/system/korvanel-lined.service"));
    EXPECT_NE(unit.find("\nExecStart=/usr/lib/korvanel/korvanel-lined --pppd --group dialers\n"),
              std::string::npos)
        << unit;
    EXPECT_EQ(ModeOf(Path("/etc/systemd/system/korvanel-lined.service")), 0644u);
}

TEST_F(InstallScriptTest, UninstallRemovesWhatTheInstallPutThereAndKeepsTheGroup)
{
    ASSERT_EQ(Install().status, 0);
    std::ofstream(m_root + "/etc/ppp/ip-up.d/0000usepeerdns") << "#!/bin/sh\n";
    const ProgramRun run = Install({"--uninstall"});
    ASSERT_EQ(run.status, 0) << run.output;
    for (const char* file : kInstalled)
        EXPECT_FALSE(fs::exists(Path(file))) << file;
    EXPECT_FALSE(fs::exists(Path("/usr/lib/korvanel")));
    EXPECT_TRUE(fs::exists(Path("/etc/ppp/ip-up.d/0000usepeerdns"))); // not ours
    EXPECT_NE(Read(Path("/etc/group")).find("\nnetdev:x:"), std::string::npos);
}

struct RefusedCase
{
    const char* what;
    std::vector<std::string> arguments;
    int status;
    const char* message;
};

class InstallScriptRefuses : public InstallScriptTest,
                             public ::testing::WithParamInterface<RefusedCase>
{
};

TEST_P(InstallScriptRefuses, AndInstallsNothing)
{
    const RefusedCase& c = GetParam();
    const ProgramRun run = Install(c.arguments);
    EXPECT_EQ(run.status, c.status) << run.output;
    EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
    for (const char* file : kInstalled)
        EXPECT_FALSE(fs::exists(Path(file))) << file;
    EXPECT_EQ(Read(Path("/etc/group")), "root:x:0:\n");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallScriptRefuses,
    ::testing::Values(
        RefusedCase{"NotBuilt", {"--build", "/nonexistent"}, 1, "is missing (build first"},
        RefusedCase{"GroupWithABlank", {"--group", "net dev"}, 2, "is not a plain group name"},
        RefusedCase{"GroupLikeAnOption", {"--group", "-x"}, 2, "is not a plain group name"},
        RefusedCase{"UnknownArgument", {"--prefix", "/usr"}, 2, "unknown argument '--prefix'"}),
    [](const ::testing::TestParamInfo<RefusedCase>& p) { return std::string(p.param.what); });

TEST(InstallScriptOnTheSystem, RefusesToRunWithoutRoot)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "running it as another user needs root";
    ProgramRun::Setup nobody;
    nobody.user = 65534;
    const ProgramRun run = ProgramRun::Start({"/bin/bash", kScript}, nobody);
    if (run.status == 126 || run.output.find("Permission denied") != std::string::npos)
        GTEST_SKIP() << "the user nobody cannot read the source tree";
    EXPECT_EQ(run.status, 2) << run.output;
    EXPECT_NE(run.output.find("run as root"), std::string::npos) << run.output;
}

TEST_F(InstallScriptTest, SystemdReadsTheUnitWithoutAComplaint)
{
    const std::string analyze = "/usr/bin/systemd-analyze";
    if (::access(analyze.c_str(), X_OK) != 0)
        GTEST_SKIP() << "systemd-analyze is not installed";
    ASSERT_EQ(Install().status, 0);
    // systemd checks that the program exists, so the copy it reads names
    // the one installed under the test root.
    std::string unit = Read(Path("/etc/systemd/system/korvanel-lined.service"));
    const std::string program = "/usr/lib/korvanel/korvanel-lined";
    unit.replace(unit.find(program), program.size(), Path(program));
    const std::string copy = Path("/korvanel-lined.service");
    std::ofstream(copy) << unit;
    const ProgramRun run = ProgramRun::Start({analyze, "verify", copy}, {});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
}

} // namespace
