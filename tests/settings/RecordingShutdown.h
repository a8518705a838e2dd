#pragma once

#include "platform/system/SystemShutdown.h"

#include <vector>

// Keeps the requests instead of shutting anything down.
class RecordingShutdown : public sys::ISystemShutdown
{
public:
    bool accept = true;
    std::vector<sys::ShutdownKind> requests;

    bool Request(sys::ShutdownKind kind) override
    {
        requests.push_back(kind);
        return accept;
    }
};
