#pragma once

#include <string>

// The test server of tests/data/update/server.py on 127.0.0.1 and a free
// port, started by the constructor and stopped by the destructor. Proxy
// variables are cleared for the tests' process, so that loopback requests
// never leave the machine.
class TestHttpServer
{
public:
    explicit TestHttpServer(std::string root);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    bool Running() const { return m_port > 0; }
    int Port() const { return m_port; }
    std::string Url(const std::string& path) const; // "http://127.0.0.1:<port>" + path
    // The request lines the server received, one per line.
    std::string Requests() const;

private:
    std::string m_root;
    std::string m_log;
    int m_pid = -1;
    int m_port = 0;
};

// A fresh empty folder under the system's temporary folder, removed with
// everything in it by the destructor.
class TempDir
{
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return m_path; } // with a trailing '/'

private:
    std::string m_path;
};

// Small file helpers for the tests.
bool WriteFile(const std::string& path, const std::string& bytes);
std::string ReadFile(const std::string& path);
bool FileExists(const std::string& path);
