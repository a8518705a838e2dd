#pragma once

#include "UpdaterView.h"
#include "client/common/QtUiThread.h"
#include "client/common/UiThreadMessageBox.h"
#include "platform/system/MessageBox.h"

#include <QDialog>
#include <atomic>
#include <functional>
#include <memory>
#include <thread>

class QLabel;
class QProgressBar;
class QPushButton;

// The window "在线更新": status label, progress bar (1 to 100) and "确定".
// When it is first shown it sets the progress to 5 and the status to
// "正在检查新版本，请等待..." and runs the work it was given on a worker
// thread. The worker reaches the window through View() and WorkerBox();
// both go through the window's QtUiThread, so a worker never blocks a
// window that is closing. Closing the window sets CancelFlag()
// and StopWork() waits for the worker, which stops at its next step.
class CUpdaterDlg : public QDialog
{
    Q_OBJECT
public:
    // `box` shows the worker's messages on the user-interface thread
    // (default: modal Qt boxes owned by the window).
    explicit CUpdaterDlg(std::shared_ptr<sys::IMessageBox> box = nullptr,
                         QWidget* parent = nullptr);
    ~CUpdaterDlg() override;

    void SetWork(std::function<void()> work) { m_work = std::move(work); }
    IUpdaterView& View();
    sys::IMessageBox& WorkerBox();
    const std::atomic<bool>& CancelFlag() const { return m_cancel; }

    // Sets the cancel flag and waits for the worker to end.
    void StopWork();

    // A second start asked this one to come forward.
    void BringForward();
    void ShowAbout();

    QString StatusText() const;
    int ProgressValue() const;

signals:
    void statusChanged(const QString& text); // every status the window shows
    void progressSet(int position);          // every position the worker sets
    void workFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void done(int result) override;

private:
    class WorkerView;

    void ApplyStatus(const QString& text);
    void ApplyProgress(int position);
    void StartWork();

    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_ok = nullptr;
    std::shared_ptr<sys::IMessageBox> m_box;
    QtUiThread m_ui;
    std::unique_ptr<WorkerView> m_view;
    UiThreadMessageBox m_workerBox;
    std::function<void()> m_work;
    std::atomic<bool> m_cancel{false};
    std::thread m_worker;
    bool m_started = false;
};
