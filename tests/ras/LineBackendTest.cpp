#include "platform/ras/LineBackend.h"

#include "platform/ras/LineFolder.h"
#include "platform/ras/RasApi.h"
#include "tests/support/TempProgramFolder.h"

#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using namespace ras;

struct BackendCase
{
    const char* what;
    const char* ini; // nullptr: no Korvanel.ini at all
    LineBackend backend;
};

class LineBackendSetting : public ::testing::TestWithParam<BackendCase>
{
};

TEST_P(LineBackendSetting, ChoosesTheServiceOnlyPppdNamesAnother)
{
    const BackendCase& c = GetParam();
    TempProgramFolder folder;
    const std::string ini = folder.Path() + "Korvanel.ini";
    if (c.ini != nullptr)
        std::ofstream(ini) << c.ini;
    EXPECT_EQ(ReadLineBackend(ini), c.backend);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineBackendSetting,
    ::testing::Values(BackendCase{"NoFile", nullptr, LineBackend::Service},
                      BackendCase{"NoLineSection", "[Links]\r\nMakerSite=http://x.example/\r\n",
                                  LineBackend::Service},
                      BackendCase{"Service", "[Line]\r\nBackend=service\r\n", LineBackend::Service},
                      BackendCase{"Pppd", "[Line]\r\nBackend=pppd\r\n", LineBackend::Pppd},
                      BackendCase{"PppdInCapitals", "[LINE]\nbackend = PPPD\n", LineBackend::Pppd},
                      BackendCase{"Empty", "[Line]\nBackend=\n", LineBackend::Service},
                      BackendCase{"Unknown", "[Line]\nBackend=pppoe\n", LineBackend::Service},
                      BackendCase{"PppdWithMore", "[Line]\nBackend=pppd2\n", LineBackend::Service},
                      BackendCase{"OtherSection", "[Links]\nBackend=pppd\n", LineBackend::Service}),
    [](const ::testing::TestParamInfo<BackendCase>& p) { return std::string(p.param.what); });

TEST(LineBackendOptions, PppdReachesTheSystemServiceAndNeverStartsOne)
{
    const LineServiceClient::Options pppd = LineClientOptions(LineBackend::Pppd);
    EXPECT_EQ(pppd.folder, line::kSystemRunFolder);
    EXPECT_EQ(line::SocketPath(pppd.folder), "/run/korvanel/line.sock");
    EXPECT_FALSE(pppd.autoStart);
    const LineServiceClient::Options service = LineClientOptions(LineBackend::Service);
    EXPECT_TRUE(service.folder.empty()); // this user's service folder
    EXPECT_TRUE(service.autoStart);
}

// The process-wide default is made once, so each setting is tried in a
// process of its own.
int DefaultBackendIn(const char* ini, const std::string& folder)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        TempProgramFolder program;
        std::ofstream(program.Path() + "Korvanel.ini") << ini;
        auto* client = dynamic_cast<LineServiceClient*>(&Ras());
        ::_exit(client == nullptr ? 2 : client->Folder() == folder ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LineBackendDefault, TheProcessWideBackendFollowsTheProgramFoldersSetting)
{
    EXPECT_EQ(DefaultBackendIn("[Line]\nBackend=pppd\n", line::kSystemRunFolder), 0);
    EXPECT_EQ(DefaultBackendIn("[Line]\nBackend=service\n", line::kSystemRunFolder), 1);
}

TEST(LineBackendDefault, WithoutTheSystemServiceEveryCallAnswers711AtOnce)
{
    struct stat st
    {
    };
    if (::stat(line::SocketPath(line::kSystemRunFolder).c_str(), &st) == 0)
        GTEST_SKIP() << "a system line service runs on this machine";
    LineServiceClient client(LineClientOptions(LineBackend::Pppd));
    std::vector<RasDevInfo> devices;
    EXPECT_EQ(client.EnumDevices(devices), kErrorRasmanCannotInitialize);
    HRASCONN handle = 0;
    EXPECT_EQ(client.Dial({"entry", "user", "password"}, handle), kErrorRasmanCannotInitialize);
    EXPECT_EQ(handle, 0u);
}

} // namespace
