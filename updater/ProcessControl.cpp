#include "ProcessControl.h"

#include "platform/system/Process.h"

#include <thread>

std::vector<int> SystemProcessControl::Find(const std::string& exeName)
{
    return sys::FindProcessesByName(exeName);
}

bool SystemProcessControl::Kill(int pid)
{
    return sys::KillProcess(pid);
}

bool SystemProcessControl::Start(const std::string& program)
{
    return sys::StartProgram(program);
}

void SystemProcessControl::Pause(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}
