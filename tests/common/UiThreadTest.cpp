#include "client/common/QtUiThread.h"
#include "client/common/UiThreadMessageBox.h"
#include "tests/support/RecordingMessageBox.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace {

// Runs the event loop until `done` or five seconds have passed.
template <typename F> bool PumpUntil(F done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > 5000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

TEST(QtUiThread, SendFromAWorkerRunsOnTheUiThreadAndWaits)
{
    QtUiThread ui;
    QThread* const main = QThread::currentThread();
    QThread* ranOn = nullptr;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        ui.Send([&] { ranOn = QThread::currentThread(); });
        returned = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(ranOn, main);
}

TEST(QtUiThread, WorkRunsInTheOrderOfTheCallsAlsoWhenTheUiThreadSendsMeanwhile)
{
    QtUiThread ui;
    std::vector<int> order;
    std::thread worker([&] {
        ui.Post([&] { order.push_back(1); });
        ui.Post([&] { order.push_back(2); });
    });
    worker.join();
    ui.Send([&] { order.push_back(3); });
    ui.RunOrPost([&] { order.push_back(4); });
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3, 4}));
}

TEST(QtUiThread, RunPendingOffTheUiThreadRunsNothing)
{
    QtUiThread ui;
    int ran = 0;
    ui.Post([&] { ++ran; });
    std::thread([&] { ui.RunPending(); }).join();
    EXPECT_EQ(ran, 0);
    ui.RunPending();
    EXPECT_EQ(ran, 1);
}

TEST(QtUiThread, CloseReleasesAWaitingSenderAndDropsLaterWork)
{
    QtUiThread ui;
    int ran = 0;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        ui.Send([&] { ++ran; });
        returned = true;
    });
    // The UI thread does not run its loop, as while it waits for workers.
    while (!returned) {
        ui.Close();
        std::this_thread::yield();
    }
    worker.join();
    ui.Post([&] { ++ran; });
    QCoreApplication::processEvents();
    ui.RunPending();
    EXPECT_EQ(ran, 0);
}

TEST(UiThreadMessageBox, AWorkersQuestionIsAnsweredOnTheUiThread)
{
    QtUiThread ui;
    RecordingMessageBox box(sys::MbAnswer::Yes);
    UiThreadMessageBox workerBox(box, ui);
    std::atomic<bool> returned{false};
    sys::MbAnswer answer = sys::MbAnswer::No;
    std::thread worker([&] {
        answer = workerBox.Show("q", "", sys::MbIcon::Question, sys::MbButtons::YesNo);
        returned = true;
    });
    ASSERT_TRUE(PumpUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_EQ(answer, sys::MbAnswer::Yes);
    ASSERT_EQ(box.Texts(), std::vector<std::string>{"q"});
    EXPECT_EQ(box.All()[0].thread, std::this_thread::get_id());
}

TEST(UiThreadMessageBox, CancelAnswersNoAndTheQueuedBoxIsNeverShown)
{
    QtUiThread ui;
    RecordingMessageBox box(sys::MbAnswer::Yes);
    UiThreadMessageBox workerBox(box, ui);
    std::atomic<bool> returned{false};
    sys::MbAnswer answer = sys::MbAnswer::Yes;
    std::thread worker([&] {
        answer = workerBox.Show("q", "", sys::MbIcon::Question, sys::MbButtons::YesNo);
        returned = true;
    });
    // The UI thread is busy: the worker waits until the cancel.
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_FALSE(returned);
    workerBox.Cancel();
    worker.join();
    ASSERT_TRUE(PumpUntil([&] { return true; }));
    ui.RunPending();
    EXPECT_EQ(answer, sys::MbAnswer::No);
    EXPECT_TRUE(box.All().empty());
    // Later questions are not asked at all.
    EXPECT_EQ(workerBox.Show("again", "", sys::MbIcon::None, sys::MbButtons::Ok),
              sys::MbAnswer::No);
    EXPECT_TRUE(box.All().empty());
}

} // namespace
