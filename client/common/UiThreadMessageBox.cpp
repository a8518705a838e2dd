#include "client/common/UiThreadMessageBox.h"

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>

// What the queued boxes share with this object: they may run after it is
// gone, and then do nothing.
struct UiThreadMessageBox::Shared
{
    std::mutex mutex; // held while a queued box checks the flag
    std::atomic<bool> cancelled{false};
};

UiThreadMessageBox::UiThreadMessageBox(sys::IMessageBox& box, sys::IUiThread& ui)
    : m_box(box), m_ui(ui), m_shared(std::make_shared<Shared>())
{
}

UiThreadMessageBox::~UiThreadMessageBox()
{
    Cancel();
}

void UiThreadMessageBox::Cancel()
{
    std::lock_guard lock(m_shared->mutex);
    m_shared->cancelled = true;
}

bool UiThreadMessageBox::Cancelled() const
{
    return m_shared->cancelled;
}

sys::MbAnswer UiThreadMessageBox::Show(const std::string& text, const std::string& caption,
                                       sys::MbIcon icon, sys::MbButtons buttons)
{
    if (Cancelled())
        return sys::MbAnswer::No;
    auto answer = std::make_shared<std::promise<sys::MbAnswer>>();
    std::future<sys::MbAnswer> future = answer->get_future();
    std::shared_ptr<Shared> shared = m_shared;
    sys::IMessageBox* box = &m_box;
    m_ui.Post([shared, box, answer, text, caption, icon, buttons] {
        {
            std::lock_guard lock(shared->mutex);
            if (shared->cancelled)
                return;
        }
        answer->set_value(box->Show(text, caption, icon, buttons));
    });
    while (future.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
        if (Cancelled())
            return sys::MbAnswer::No;
    }
    return future.get();
}
