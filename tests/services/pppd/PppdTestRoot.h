#pragma once

#include "services/pppd/PppdEngine.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <vector>

// The world of one fake pppd and one engine: etc/ppp with the hook scripts,
// run/ for pppd's pid files, sys/class/net with an Ethernet interface eth0,
// the fake's records and scenarios, and the engine's own files. Removed at
// the end.
class PppdTestRoot
{
public:
    PppdTestRoot()
    {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "korvanel-pppd-XXXXXX").string();
        m_root = ::mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
        for (const char* dir : {"etc/ppp", "run", "sys/class/net", "record", "lined", "resolver"})
            std::filesystem::create_directories(m_root / dir);
        AddEthernet("eth0", 2);
    }
    ~PppdTestRoot()
    {
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    PppdTestRoot(const PppdTestRoot&) = delete;
    PppdTestRoot& operator=(const PppdTestRoot&) = delete;

    const std::filesystem::path& Root() const { return m_root; }
    std::string HookSocket() const { return (m_root / "hook.sock").string(); }

    static std::string FakePppd() { return std::string(KORVANEL_TEST_DIST) + "/fake-pppd"; }
    static std::string HookProgram() { return KORVANEL_PPPD_HOOK_PROGRAM; }

    pppd::PppdEngine::Options EngineOptions() const
    {
        pppd::PppdEngine::Options o;
        o.pppdProgram = FakePppd();
        o.stateFile = (m_root / "lined/line.state").string();
        o.runDir = (m_root / "lined").string();
        o.pppdRunDir = (m_root / "run").string();
        o.classNetDir = (m_root / "sys/class/net").string();
        o.hookSocket = HookSocket();
        o.backstop = std::chrono::seconds(10);
        o.killAfter = std::chrono::seconds(3);
        return o;
    }

    // What the fake and the hook program find in their environment (the
    // engine hands pppd its own; an empty resolver folder keeps the hook off
    // this machine's name servers). `secondMs`: real milliseconds per pppd
    // second.
    void SetEnvironment(int secondMs = 10) const
    {
        ::setenv("FAKE_PPPD_ROOT", m_root.c_str(), 1);
        ::setenv("KORVANEL_PPPD_HOOK_SOCKET", HookSocket().c_str(), 1);
        ::setenv("FAKE_PPPD_SECOND_MS", std::to_string(secondMs).c_str(), 1);
        ::setenv("KORVANEL_PPPD_RESOLVER_DIR", (m_root / "resolver").c_str(), 1);
        ::setenv("KORVANEL_PPPD_RESOLVED_DIR", (m_root / "resolved").c_str(), 1);
    }

    // ip-up and ip-down hand their arguments to the hook program, as the
    // installed hook scripts do; ip-down after `downDelay` (sleep's words).
    void InstallHooks(const std::string& downDelay = {}) const
    {
        const std::string hook = HookProgram();
        WriteScript("etc/ppp/ip-up", "exec '" + hook + "' up \"$@\"\n");
        const std::string pause = downDelay.empty() ? std::string() : "sleep " + downDelay + "\n";
        WriteScript("etc/ppp/ip-down", pause + "exec '" + hook + "' down \"$@\"\n");
    }

    // run 0: every run without a scenario of its own.
    void SetScenario(const std::string& steps, int run = 0) const
    {
        Write(run == 0 ? "scenario" : "scenario." + std::to_string(run), steps);
    }

    void AddEthernet(const std::string& name, int index) const
    {
        const std::string dir = "sys/class/net/" + name + "/";
        std::filesystem::create_directories(m_root / dir / "device");
        Write(dir + "type", "1\n");
        Write(dir + "flags", "0x1003\n");
        Write(dir + "ifindex", std::to_string(index) + "\n");
    }

    bool HasRun(int run) const { return std::filesystem::exists(RunDir(run)); }

    std::string Recorded(int run, const std::string& name) const
    {
        return Read((RunDir(run) / name).string());
    }

    // The record's file once the fake has written it (its exit is written
    // last), within `limit`.
    std::string AwaitRecorded(int run, const std::string& name,
                              std::chrono::milliseconds limit = std::chrono::seconds(5)) const
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (!std::filesystem::exists(RunDir(run) / name) &&
               std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        return Recorded(run, name);
    }

    static std::vector<std::string> Words(const std::string& nulSeparated)
    {
        std::vector<std::string> words;
        std::string word;
        std::istringstream in(nulSeparated);
        while (std::getline(in, word, '\0'))
            words.push_back(word);
        return words;
    }

    static std::string Read(const std::string& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream out;
        out << in.rdbuf();
        return out.str();
    }

    void Write(const std::string& relative, const std::string& text) const
    {
        std::ofstream(m_root / relative, std::ios::binary | std::ios::trunc) << text;
    }

private:
    std::filesystem::path RunDir(int run) const { return m_root / "record" / std::to_string(run); }

    void WriteScript(const std::string& relative, const std::string& body) const
    {
        Write(relative, "#!/bin/sh\n" + body);
        ::chmod((m_root / relative).c_str(), 0755);
    }

    std::filesystem::path m_root;
};
