#pragma once

#include "platform/system/AtomicFile.h"
#include "tests/services/pppd/ProgramRun.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// This machine's own pppd, run to its end with a password on descriptor 3
// and its output (both streams) collected. Never left running: past the
// deadline its whole session is killed.
class RealPppd
{
public:
    static constexpr const char* kProgram = "/usr/sbin/pppd";

    using Run = ProgramRun;

    // Why the real pppd cannot be tried here; empty when it can.
    static std::string WhyNotRunnable()
    {
        if (::geteuid() != 0)
            return "pppd takes the backend's options (plugin, noauth, linkname) only from root";
        if (::access(kProgram, X_OK) != 0)
            return std::string(kProgram) + " is missing (scripts/deps.sh installs ppp)";
        if (PluginFolder().empty())
            return "pppd's plugins rp-pppoe.so and passwordfd.so are missing";
        // With PPP in the kernel pppd would go on to a real PPPoE discovery.
        if (::access("/dev/ppp", F_OK) == 0)
            return "this kernel supports PPP, so pppd would not stop after its options";
        return {};
    }

    // The folder of this pppd's plugins that holds both of ours; empty when none.
    static std::string PluginFolder()
    {
        std::error_code ignored;
        for (auto it = std::filesystem::directory_iterator("/usr/lib/pppd", ignored);
             it != std::filesystem::directory_iterator(); it.increment(ignored)) {
            const std::filesystem::path folder = it->path();
            if (std::filesystem::exists(folder / "rp-pppoe.so", ignored) &&
                std::filesystem::exists(folder / "passwordfd.so", ignored))
                return folder.string();
        }
        return {};
    }

    static Run Start(const std::vector<std::string>& arguments, const std::string& password,
                     std::chrono::milliseconds deadline = std::chrono::seconds(15))
    {
        std::vector<std::string> argv{kProgram};
        argv.insert(argv.end(), arguments.begin(), arguments.end());
        ProgramRun::Setup setup;
        setup.descriptor3 = &password;
        setup.deadline = deadline;
        return ProgramRun::Start(argv, setup);
    }

    // No pid file and no pppd of the link korvanel-<handle> left behind.
    static bool LeftNothingOf(unsigned long long handle)
    {
        const std::string link = "korvanel-" + std::to_string(handle);
        if (std::filesystem::exists("/run/ppp-" + link + ".pid"))
            return false;
        std::error_code ignored;
        for (auto it = std::filesystem::directory_iterator("/proc", ignored);
             it != std::filesystem::directory_iterator(); it.increment(ignored)) {
            // A process that ends while it is read fails the read; it is
            // gone either way.
            std::string cmdline;
            if (!sys::ReadWholeFile((it->path() / "cmdline").string(), cmdline))
                continue;
            if (cmdline.rfind(std::string(kProgram) + '\0', 0) == 0 &&
                cmdline.find('\0' + link + '\0') != std::string::npos)
                return false;
        }
        return true;
    }
};
