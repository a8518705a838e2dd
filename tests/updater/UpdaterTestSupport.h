#pragma once

#include "tests/http/TestHttpServer.h"
#include "tests/support/RecordingMessageBox.h"
#include "updater/ProcessControl.h"
#include "updater/UpdaterView.h"

#include <mutex>
#include <string>
#include <vector>

// Records every status and position the update road sets.
class RecordingView : public IUpdaterView
{
public:
    explicit RecordingView(int start = 10) : m_position(start) {}
    void SetStatus(const std::string& text) override
    {
        std::lock_guard lock(m_mutex);
        m_statuses.push_back(text);
    }
    void SetProgress(int position) override
    {
        std::lock_guard lock(m_mutex);
        m_positions.push_back(position);
        m_position = position;
    }
    int Progress() const override
    {
        std::lock_guard lock(m_mutex);
        return m_position;
    }
    std::vector<std::string> Statuses() const
    {
        std::lock_guard lock(m_mutex);
        return m_statuses;
    }
    std::vector<int> Positions() const
    {
        std::lock_guard lock(m_mutex);
        return m_positions;
    }
    std::string LastStatus() const
    {
        std::lock_guard lock(m_mutex);
        return m_statuses.empty() ? std::string() : m_statuses.back();
    }

private:
    mutable std::mutex m_mutex;
    int m_position;
    std::vector<std::string> m_statuses;
    std::vector<int> m_positions;
};

// Processes as the test wants them: a client that is running `m_lives`
// more searches, every kill and start recorded.
class FakeProcesses : public IProcessControl
{
public:
    std::vector<int> Find(const std::string& name) override
    {
        found.push_back(name);
        if (lives == 0)
            return {};
        if (lives > 0)
            --lives;
        return {4242};
    }
    bool Kill(int pid) override
    {
        killed.push_back(pid);
        return true;
    }
    bool Start(const std::string& program) override
    {
        started.push_back(program);
        return true;
    }
    void Pause(std::chrono::milliseconds) override { ++pauses; }

    int lives = 0; // -1: never ends
    std::vector<std::string> found;
    std::vector<int> killed;
    std::vector<std::string> started;
    int pauses = 0;
};

// The files an update offers: name, content, Dir value; with the list
// text that names them on a server.
struct OfferedFile
{
    std::string name;
    std::string content;
    std::string dir;
};

std::string Md5Hex(const std::string& bytes);

// The ids the stand-in client wrote into `folder`/started.log, one per start.
std::vector<int> StartedPids(const std::string& folder);

// The stand-in client's file name, unique to this test process so that
// parallel tests (and a real client of the same user) are never ended;
// ClientNameUpper() is the same name in capitals.
std::string ClientName();
std::string ClientNameUpper();

// The update list text for `files` on `server`; `md5` overrides every
// digest when set (use "-" for a missing digest).
std::string ListText(const TestHttpServer& server, const std::string& version,
                     const std::vector<OfferedFile>& files, const std::string& clientName,
                     int reboot, const std::string& md5 = "");

// A fresh program folder, temporary folder and server root with the files
// on the server and UpdateConfig.ini pointing at the list.
class UpdateScene
{
public:
    UpdateScene();
    void Offer(const std::vector<OfferedFile>& files, const std::string& clientName = "Korvanel",
               int reboot = 0, const std::string& md5 = "", const std::string& version = "1.4");
    const std::string& Program() const { return m_program.Path(); }
    const std::string& Temp() const { return m_temp.Path(); }
    const std::string& Root() const { return m_root.Path(); }
    TestHttpServer& Server() { return m_server; }
    const TestHttpServer& Server() const { return m_server; }
    // Every file under the program folder, relative, sorted.
    std::vector<std::string> ProgramFiles() const;

private:
    TempDir m_program;
    TempDir m_temp;
    TempDir m_root;
    TestHttpServer m_server;
};
