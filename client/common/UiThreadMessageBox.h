#pragma once

#include "platform/system/MessageBox.h"
#include "platform/system/UiThread.h"

#include <memory>

// The message box of a worker thread: `box` is shown on the user-interface
// thread (queued with IUiThread::Post) and the worker waits for the answer.
// Cancel() is for shutdown: a waiting worker returns "No" at once and a box
// not shown yet is never shown, so a window that closes never waits for its
// own worker. Only for workers: on the user-interface thread ask `box`
// itself.
class UiThreadMessageBox : public sys::IMessageBox
{
public:
    UiThreadMessageBox(sys::IMessageBox& box, sys::IUiThread& ui);
    ~UiThreadMessageBox() override; // cancels

    sys::MbAnswer Show(const std::string& text, const std::string& caption, sys::MbIcon icon,
                       sys::MbButtons buttons) override;

    // From any thread; lasts for the rest of this object's life.
    void Cancel();
    bool Cancelled() const;

private:
    struct Shared;

    sys::IMessageBox& m_box;
    sys::IUiThread& m_ui;
    std::shared_ptr<Shared> m_shared;
};
