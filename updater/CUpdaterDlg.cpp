#include "CUpdaterDlg.h"

#include "CAboutDlg.h"
#include "client/common/Gbk.h"
#include "client/common/QtMessageBox.h"

#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

using namespace cp936::literals;

// The icon lives in this static library; its resources must be registered
// by hand.
static void RegisterResources()
{
    Q_INIT_RESOURCE(brindle);
}

// The worker's view: every change is queued to the window; the position is
// mirrored so that the worker can read it back at once.
class CUpdaterDlg::WorkerView : public IUpdaterView
{
public:
    explicit WorkerView(CUpdaterDlg& dlg) : m_dlg(&dlg) {}
    void SetStatus(const std::string& text) override
    {
        QString qtext = FromGbk(text);
        m_dlg->m_ui.Post([dlg = m_dlg, qtext] { dlg->ApplyStatus(qtext); });
    }
    void SetProgress(int position) override
    {
        m_position = position;
        m_dlg->m_ui.Post([dlg = m_dlg, position] { dlg->ApplyProgress(position); });
    }
    int Progress() const override { return m_position; }
    void Reset(int position) { m_position = position; }

private:
    CUpdaterDlg* m_dlg;
    std::atomic<int> m_position{0};
};

CUpdaterDlg::CUpdaterDlg(std::shared_ptr<sys::IMessageBox> box, QWidget* parent)
    : QDialog(parent), m_box(box ? std::move(box) : std::make_shared<QtMessageBox>(this)),
      m_view(std::make_unique<WorkerView>(*this)), m_workerBox(*m_box, m_ui)
{
    RegisterResources();
    setWindowTitle(FromGbk("在线更新"_gbk));
    setWindowIcon(QIcon(QStringLiteral(":/brindle/app.svg")));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    m_status = new QLabel(this);
    m_status->setObjectName(QStringLiteral("status"));
    m_status->setMinimumWidth(320);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setRange(1, 100);
    m_progress->setTextVisible(false);
    m_ok = new QPushButton(FromGbk("确定"_gbk), this);
    m_ok->setObjectName(QStringLiteral("ok"));
    m_ok->setDefault(true);
    connect(m_ok, &QPushButton::clicked, this, &QDialog::accept);

    // The window menu of the target system carries the About entry; here
    // it is the window's context menu.
    auto* about = new QAction(FromGbk("关于 Brindle(&A)..."_gbk), this);
    about->setObjectName(QStringLiteral("about"));
    connect(about, &QAction::triggered, this, &CUpdaterDlg::ShowAbout);
    addAction(about);
    setContextMenuPolicy(Qt::ActionsContextMenu);

    auto* column = new QVBoxLayout(this);
    column->addWidget(m_status);
    column->addWidget(m_progress);
    column->addWidget(m_ok, 0, Qt::AlignRight);
    column->setSizeConstraint(QLayout::SetFixedSize);
}

CUpdaterDlg::~CUpdaterDlg()
{
    StopWork();
}

IUpdaterView& CUpdaterDlg::View()
{
    return *m_view;
}

sys::IMessageBox& CUpdaterDlg::WorkerBox()
{
    return m_workerBox;
}

void CUpdaterDlg::StopWork()
{
    m_cancel = true;
    m_workerBox.Cancel();
    if (m_worker.joinable())
        m_worker.join();
}

void CUpdaterDlg::BringForward()
{
    showNormal();
    raise();
    activateWindow();
}

void CUpdaterDlg::ShowAbout()
{
    CAboutDlg about(this);
    about.exec();
}

QString CUpdaterDlg::StatusText() const
{
    return m_status->text();
}

int CUpdaterDlg::ProgressValue() const
{
    return m_progress->value();
}

void CUpdaterDlg::ApplyStatus(const QString& text)
{
    m_status->setText(text);
    emit statusChanged(text);
}

void CUpdaterDlg::ApplyProgress(int position)
{
    m_progress->setValue(position);
    emit progressSet(position);
}

void CUpdaterDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_started)
        return;
    m_started = true;
    m_view->Reset(5);
    ApplyProgress(5);
    ApplyStatus(FromGbk("正在检查新版本，请等待..."_gbk));
    StartWork();
}

void CUpdaterDlg::StartWork()
{
    if (!m_work)
        return;
    try {
        m_worker = std::thread([this] {
            m_work();
            m_ui.Post([this] { emit workFinished(); });
        });
    } catch (const std::system_error&) {
        m_box->Show("创建更新线程失败,请重新运行更新程序!"_gbk, "", sys::MbIcon::None,
                    sys::MbButtons::Ok);
    }
}

void CUpdaterDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        event->accept(); // only the button closes the window
        return;
    }
    QDialog::keyPressEvent(event);
}

void CUpdaterDlg::done(int result)
{
    // The worker stops at its next step; files stay as they are.
    m_cancel = true;
    m_workerBox.Cancel();
    QDialog::done(result);
}
