#pragma once

#include "platform/system/AtomicFile.h"
#include "tests/services/ChildProcess.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// Two network namespaces of this test joined by a veth pair: the operator's
// side (where an access concentrator can run) and the subscriber's side
// (where the probe runs). Only addresses inside these namespaces are used;
// everything is removed at the end. Needs root.
class LineNamespaces
{
public:
    LineNamespaces()
    {
        const std::string tag = "kvd" + std::to_string(getpid() % 100000);
        operatorNs = tag + "op";
        subscriberNs = tag + "sub";
        operatorIf = tag + "a";
        subscriberIf = tag + "b";
    }
    ~LineNamespaces() { Remove(); }
    LineNamespaces(const LineNamespaces&) = delete;
    LineNamespaces& operator=(const LineNamespaces&) = delete;

    // Empty when the namespaces are up; otherwise why they cannot be made.
    std::string Create()
    {
        if (geteuid() != 0)
            return "needs root to make network namespaces";
        m_ip = Which("ip");
        if (m_ip.empty())
            return "iproute2's ip is not installed";
        Remove();
        m_made = true;
        for (const std::vector<std::string>& step : std::vector<std::vector<std::string>>{
                 {"netns", "add", operatorNs},
                 {"netns", "add", subscriberNs},
                 {"link", "add", operatorIf, "type", "veth", "peer", "name", subscriberIf},
                 {"link", "set", operatorIf, "netns", operatorNs},
                 {"link", "set", subscriberIf, "netns", subscriberNs},
                 {"-n", operatorNs, "link", "set", operatorIf, "up"},
                 {"-n", subscriberNs, "link", "set", subscriberIf, "up"}}) {
            std::vector<std::string> args{m_ip};
            args.insert(args.end(), step.begin(), step.end());
            std::string out;
            if (RunChild(args, "", out) != 0)
                return "ip " + step[0] + " " + step[1] + " failed (no namespace support?)";
        }
        // The kernel drops what is sent before it has seen the carrier
        // (which can take up to a second), so a probe sent at once could
        // go nowhere.
        if (!WaitUp(operatorNs, operatorIf) || !WaitUp(subscriberNs, subscriberIf))
            return "the veth pair did not come up";
        return {};
    }

    // Runs `args` inside namespace `ns`; its exit status and output.
    int RunIn(const std::string& ns, const std::vector<std::string>& args, std::string& out)
    {
        std::vector<std::string> all{m_ip, "netns", "exec", ns};
        all.insert(all.end(), args.begin(), args.end());
        return RunChild(all, "", out);
    }

    // Starts Debian's pppoe-server on the operator's side; empty on success.
    std::string StartConcentrator(const std::string& acName, const std::string& service)
    {
        const std::string server = Which("pppoe-server");
        if (server.empty())
            return "pppoe-server (Debian's pppoe package) is not installed";
        m_pidFile = "/tmp/" + operatorNs + ".pid";
        std::string out;
        if (RunIn(operatorNs,
                  {server, "-I", operatorIf, "-C", acName, "-S", service, "-X", m_pidFile},
                  out) != 0)
            return "pppoe-server did not start";
        for (int i = 0; i < 100 && ServerPid() <= 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return ServerPid() > 0 ? std::string() : "pppoe-server wrote no pid file";
    }

    std::string OperatorMac()
    {
        std::string out;
        RunIn(operatorNs, {Which("cat"), "/sys/class/net/" + operatorIf + "/address"}, out);
        return out.substr(0, out.find('\n'));
    }

    static std::string Which(const std::string& name)
    {
        for (const char* dir : {"/usr/sbin/", "/sbin/", "/usr/bin/", "/bin/"})
            if (access((std::string(dir) + name).c_str(), X_OK) == 0)
                return std::string(dir) + name;
        return {};
    }

    std::string operatorNs, subscriberNs, operatorIf, subscriberIf;

private:
    bool WaitUp(const std::string& ns, const std::string& link)
    {
        for (int i = 0; i < 250; ++i) {
            std::string out;
            RunChild({m_ip, "-n", ns, "-o", "link", "show", "dev", link}, "", out);
            if (out.find(" state UP ") != std::string::npos)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return false;
    }

    int ServerPid() const
    {
        std::string text;
        if (m_pidFile.empty() || !sys::ReadWholeFile(m_pidFile, text))
            return 0;
        try {
            return std::stoi(text);
        } catch (...) {
            return 0;
        }
    }

    void Remove()
    {
        if (const int pid = ServerPid(); pid > 0)
            kill(pid, SIGTERM);
        if (!m_pidFile.empty())
            std::filesystem::remove(m_pidFile);
        if (!m_made)
            return;
        std::string out;
        RunChild({m_ip, "netns", "del", operatorNs}, "", out);
        RunChild({m_ip, "netns", "del", subscriberNs}, "", out);
        m_made = false;
    }

    std::string m_ip;
    std::string m_pidFile;
    bool m_made = false;
};
