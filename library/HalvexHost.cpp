#include "library/HalvexHost.h"

#include "platform/codepage/Codepage.h"

#include <atomic>

namespace halvex {
namespace {

// Read from every thread that dials, hangs up or checks the network.
std::atomic<IStatusSink*> g_mainWindow{nullptr};
std::atomic<sys::IMessageBox*> g_messageBox{nullptr};

} // namespace

void SetMainWindow(IStatusSink* window)
{
    g_mainWindow.store(window);
}

void SetMessageBox(sys::IMessageBox* box)
{
    g_messageBox.store(box);
}

IStatusSink* MainWindow()
{
    return g_mainWindow.load();
}

void ShowMessage(const std::string& text)
{
    using namespace cp936::literals;
    static const std::string caption = "提示"_gbk;
    sys::IMessageBox* box = g_messageBox.load();
    if (box == nullptr)
        return;
    box->Show(text, caption, sys::MbIcon::Error, sys::MbButtons::Ok);
}

} // namespace halvex
