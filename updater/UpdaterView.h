#pragma once

#include <string>

// What the update steps change in the window "在线更新": the status label
// and the progress bar (range 1 to 100). The window implements it; tests
// record the calls. Texts are CP936. Called from the worker thread.
class IUpdaterView
{
public:
    virtual ~IUpdaterView() = default;
    virtual void SetStatus(const std::string& text) = 0;
    virtual void SetProgress(int position) = 0;
    virtual int Progress() const = 0;
};
