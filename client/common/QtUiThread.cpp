#include "client/common/QtUiThread.h"

#include <QThread>

// Wakes the user-interface thread. The call is queued by name, so that
// nothing a worker allocates is read there: Qt's event queue is not visible
// to the thread sanitizer.
class QtUiThread::Waker : public QObject
{
    Q_OBJECT
public:
    explicit Waker(QtUiThread& ui) : m_ui(ui) {}
    Q_INVOKABLE void Run() { m_ui.RunPending(); }

private:
    QtUiThread& m_ui;
};

QtUiThread::QtUiThread() : m_context(std::make_unique<Waker>(*this)) {}

QtUiThread::~QtUiThread()
{
    Close();
}

bool QtUiThread::OnUiThread() const
{
    return QThread::currentThread() == m_context->thread();
}

bool QtUiThread::Queue(Task task)
{
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return false;
    m_queue.push_back(std::move(task));
    // Under the lock, so that Close() and the destructor never race the
    // wake-up of the event loop.
    QMetaObject::invokeMethod(m_context.get(), "Run", Qt::QueuedConnection);
    return true;
}

void QtUiThread::Send(std::function<void()> handler)
{
    if (OnUiThread()) {
        RunPending();
        handler();
        return;
    }
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> ran = done->get_future();
    if (!Queue({std::move(handler), done}))
        return;
    ran.wait();
}

void QtUiThread::Post(std::function<void()> handler)
{
    Queue({std::move(handler), nullptr});
}

void QtUiThread::RunOrPost(std::function<void()> handler)
{
    if (OnUiThread()) {
        RunPending();
        handler();
        return;
    }
    Post(std::move(handler));
}

void QtUiThread::RunPending()
{
    if (!OnUiThread())
        return;
    for (;;) {
        Task task;
        {
            std::lock_guard lock(m_mutex);
            if (m_queue.empty())
                return;
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task.handler();
        if (task.done)
            task.done->set_value();
    }
}

void QtUiThread::Close()
{
    std::deque<Task> pending;
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        pending.swap(m_queue);
    }
    for (Task& t : pending) {
        if (t.done)
            t.done->set_value();
    }
}

#include "QtUiThread.moc"
