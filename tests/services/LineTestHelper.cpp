// A separate program for the multi-process tests: it reaches the line
// service through the process-wide default backend, as the client does, and
// exits when done.
//   line_test_helper dial ENTRY USER PASSWORD   prints the handle
//   line_test_helper enum                       prints the connection count
#include "platform/ras/RasApi.h"
#include "platform/system/ProgramFolder.h"

#include <cstdio>
#include <string>

namespace {

int Dial(const std::string& entry, const std::string& user, const std::string& password)
{
    ras::RasService& line = ras::Ras();
    const std::uint32_t valid = line.ValidateEntryName(entry);
    if (valid != ras::kSuccess && valid != ras::kErrorAlreadyExists) {
        std::printf("%u 0\n", valid);
        return 1;
    }
    if (valid == ras::kSuccess) {
        std::vector<ras::RasDevInfo> devices;
        if (line.EnumDevices(devices) != ras::kSuccess || devices.empty())
            return 1;
        ras::RasEntry e;
        e.deviceType = devices[0].deviceType;
        e.deviceName = devices[0].deviceName;
        e.entryType = ras::kRasetBroadband;
        if (line.SetEntryProperties(entry, e) != ras::kSuccess)
            return 1;
    }
    ras::HRASCONN handle = 0;
    const std::uint32_t result = line.Dial({entry, user, password}, handle);
    std::printf("%u %llu\n", result, static_cast<unsigned long long>(handle));
    return result == ras::kSuccess ? 0 : 1;
}

int Enum()
{
    std::vector<ras::RasConn> conns;
    std::size_t count = 0;
    const std::uint32_t result = ras::Ras().EnumConnections(20, conns, count);
    std::printf("%u %zu\n", result, count);
    return result == ras::kSuccess ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    // The service program lies in the program folder of the real programs.
    sys::SetProgramFolderForTesting(KORVANEL_DIST_DIR);
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "dial" && argc == 5)
        return Dial(argv[2], argv[3], argv[4]);
    if (command == "enum" && argc == 2)
        return Enum();
    std::fputs("usage: line_test_helper dial ENTRY USER PASSWORD | enum\n", stderr);
    return 2;
}
