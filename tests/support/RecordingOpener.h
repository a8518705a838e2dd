#pragma once

#include "platform/system/Opener.h"

#include <string>
#include <vector>

// An opener that starts nothing and keeps what it was asked to open.
class RecordingOpener : public sys::IOpener
{
public:
    explicit RecordingOpener(std::vector<std::string>& opened) : m_opened(opened) {}
    bool Open(const std::string& target) override
    {
        m_opened.push_back(target);
        return true;
    }

private:
    std::vector<std::string>& m_opened;
};
