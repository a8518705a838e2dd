#pragma once

#include <chrono>
#include <string>
#include <vector>

// The process operations of the install step, so that tests can stand in
// for a client that refuses to end.
class IProcessControl
{
public:
    virtual ~IProcessControl() = default;
    // Processes of this user running an executable of that file name (any
    // letter case); UTF-8.
    virtual std::vector<int> Find(const std::string& exeName) = 0;
    virtual bool Kill(int pid) = 0;
    virtual bool Start(const std::string& program) = 0;
    virtual void Pause(std::chrono::milliseconds duration) = 0;
};

// The real processes (platform/system/Process.h).
class SystemProcessControl : public IProcessControl
{
public:
    std::vector<int> Find(const std::string& exeName) override;
    bool Kill(int pid) override;
    bool Start(const std::string& program) override;
    void Pause(std::chrono::milliseconds duration) override;
};
