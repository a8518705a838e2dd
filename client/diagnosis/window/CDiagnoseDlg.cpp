#include "client/diagnosis/window/CDiagnoseDlg.h"

#include "client/common/CPageTabCtrl.h"
#include "client/common/ClientContext.h"
#include "client/common/Gbk.h"
#include "client/common/SvgPicture.h"
#include "client/diagnosis/BroadbandProbe.h"
#include "client/diagnosis/ConcentratorProbe.h"
#include "client/diagnosis/DetailPages.h"
#include "client/diagnosis/PppoeProbeProgram.h"
#include "client/diagnosis/SystemDiagnosisInputs.h"
#include "client/diagnosis/window/CDetailPage.h"
#include "client/diagnosis/window/CModemSetDlg.h"
#include "client/storage/CConfigXml.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <iostream>

namespace {

using diagnosis::LinkState;

constexpr int kIcon = 48;
constexpr const char* kStateNames[3] = {"neutral", "working", "fault"};

QPixmap Picture(const QString& name, QSize size)
{
    return RenderSvg(QStringLiteral(":/diagnosis/%1.svg").arg(name), size);
}

int StateIndex(LinkState state)
{
    switch (state) {
    case LinkState::Working:
        return 1;
    case LinkState::Fault:
        return 2;
    case LinkState::Neutral:
        break;
    }
    return 0;
}

// The links of the chain: picture name, label, left edge of the picture;
// the first two and the gateway have a picture per state.
struct ChainLink
{
    const char* picture;
    const char* label;
    int x;
    bool tested;
};
constexpr ChainLink kLinks[] = {
    {"card", "网卡", 154, true},
    {"driver", "PPPOE驱动", 266, true},
    {"modem", "Strovix Modem", 378, false},
    {"gateway", "网关", 552, true},
    {"server", "认证计费服务器", 662, false},
};
constexpr int kIconTop = 40;

} // namespace

void OpenDiagnosis(ClientContext& context, QWidget* parent)
{
    diagnosis::SystemDiagnosisInputs inputs(ras::Ras());
    diagnosis::PppoeProbeProgram concentrators(
        diagnosis::ProbeTimeout(context.config.GetNumber(ConfigKey::PppoeProbeTimeout)));
    CDiagnoseDlg dialog(context.messageBox, inputs, &concentrators, parent);
    dialog.exec();
}

CDiagnoseDlg::CDiagnoseDlg(sys::IMessageBox& messages, diagnosis::IDiagnosisInputs& inputs,
                           diagnosis::IConcentratorProbe* concentrators, QWidget* parent)
    : QDialog(parent), m_messages(messages), m_inputs(inputs), m_concentrators(concentrators)
{
    setObjectName(QStringLiteral("CDiagnoseDlg"));
    setWindowTitle(QStringLiteral("宽带故障检测"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setFixedSize(kWidth, kHeight);
    BuildChain();
    BuildPages();
    BuildButtons();
    ShowSummary(true);
}

void CDiagnoseDlg::BuildChain()
{
    m_side = new QLabel(this);
    m_side->setObjectName(QStringLiteral("side"));
    m_side->setGeometry(10, 10, 110, 300);
    m_side->setPixmap(Picture(QStringLiteral("side"), QSize(110, 300)));

    m_local = new QGroupBox(QStringLiteral("本机"), this);
    m_local->setObjectName(QStringLiteral("local"));
    m_local->setGeometry(130, 8, 340, 124);
    m_exchange = new QGroupBox(QStringLiteral("局端"), this);
    m_exchange->setObjectName(QStringLiteral("exchange"));
    m_exchange->setGeometry(530, 8, 220, 124);

    int tested = 0;
    for (const ChainLink& link : kLinks) {
        auto* label = new QLabel(QString::fromUtf8(link.label), this);
        label->setObjectName(QStringLiteral("label-%1").arg(QLatin1String(link.picture)));
        label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        label->setGeometry(link.x - 31, kIconTop + kIcon + 8, 110, 20);
        m_chain.push_back(label);
        if (!link.tested) {
            auto* picture = new QLabel(this);
            picture->setObjectName(QLatin1String(link.picture));
            picture->setGeometry(link.x, kIconTop, kIcon, kIcon);
            picture->setPixmap(Picture(QLatin1String(link.picture), QSize(kIcon, kIcon)));
            m_chain.push_back(picture);
            continue;
        }
        for (int s = 0; s < 3; ++s) {
            const QString name = QStringLiteral("%1-%2").arg(QLatin1String(link.picture),
                                                             QLatin1String(kStateNames[s]));
            auto* picture = new QLabel(this);
            picture->setObjectName(name);
            picture->setGeometry(link.x, kIconTop, kIcon, kIcon);
            picture->setPixmap(Picture(name, QSize(kIcon, kIcon)));
            m_states[static_cast<std::size_t>(tested)][static_cast<std::size_t>(s)] = picture;
        }
        ++tested;
    }
    auto* connector = new QLabel(this);
    connector->setObjectName(QStringLiteral("connector"));
    connector->setGeometry(476, kIconTop + 12, 48, 24);
    connector->setPixmap(Picture(QStringLiteral("link"), QSize(48, 24)));
    m_chain.push_back(connector);

    m_resultTitle = new QLabel(QStringLiteral("诊断结果："), this);
    m_resultTitle->setGeometry(130, 142, 120, 18);
    m_result = new QLabel(this);
    m_result->setObjectName(QStringLiteral("result"));
    m_result->setTextFormat(Qt::PlainText);
    m_result->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_result->setWordWrap(true);
    m_result->setGeometry(130, 164, 620, 56);
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress"));
    m_progress->setGeometry(130, 228, 620, 18);
    m_progress->setTextVisible(false);
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
}

void CDiagnoseDlg::BuildPages()
{
    m_tabs = new CPageTabCtrl(this);
    m_tabs->setObjectName(QStringLiteral("tabs"));
    m_tabs->setGeometry(130, 8, 620, 302);
    const std::vector<diagnosis::DetailPage> pages = diagnosis::DetailPages(m_findings);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        auto* page = new CDetailPage;
        page->setObjectName(QStringLiteral("page%1").arg(i));
        // The interface page gets its columns from the window, the others
        // set theirs when they are made; the result is the same.
        if (i != 2)
            page->SetColumns(pages[i].columns, pages[i].movableColumns);
        m_pages[i] = page;
        m_tabs->AddPage(QString::fromUtf8(pages[i].title), page);
    }
    m_tabs->CreatePages();
    m_pages[2]->SetColumns(pages[2].columns, pages[2].movableColumns);
}

void CDiagnoseDlg::BuildButtons()
{
    m_detailBox = new QCheckBox(QStringLiteral("详细诊断信息"), this);
    m_detailBox->setObjectName(QStringLiteral("detail"));
    m_detailBox->setGeometry(12, 326, 160, 22);
    m_detailBox->setEnabled(false);
    const auto button = [this](const char* text, const char* name, int x) {
        auto* b = new QPushButton(QString::fromUtf8(text), this);
        b->setObjectName(QLatin1String(name));
        b->setGeometry(x, 322, 74, 28);
        return b;
    };
    m_start = button("开始", "start", 434);
    m_stop = button("停止", "stop", 514);
    m_configure = button("配置", "configure", 594);
    m_exit = button("退出", "exit", 674);
    m_start->setDefault(true);
    m_stop->setEnabled(false);
    connect(m_start, &QPushButton::clicked, this, &CDiagnoseDlg::OnStart);
    connect(m_detailBox, &QCheckBox::clicked, this, &CDiagnoseDlg::OnSwitchView);
    connect(m_configure, &QPushButton::clicked, this, &CDiagnoseDlg::OnConfigure);
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
}

CDetailPage* CDiagnoseDlg::Page(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_pages.size()))
        return nullptr;
    return m_pages[static_cast<std::size_t>(index)];
}

QString CDiagnoseDlg::LinkPicture(int link) const
{
    if (link < 0 || link >= static_cast<int>(m_states.size()))
        return {};
    for (int s = 0; s < 3; ++s)
        if (!m_states[static_cast<std::size_t>(link)][static_cast<std::size_t>(s)]->isHidden())
            return QLatin1String(kStateNames[s]);
    return {};
}

void CDiagnoseDlg::OnStart()
{
    m_detail = m_detailBox->isChecked() ? 1 : 0;
    m_findings.interfaceRows.clear();
    m_progress->setRange(0, 100);
    m_trail.clear();
    for (int position = 0; position <= 50; ++position) {
        m_stop->setEnabled(true);
        m_start->setEnabled(false);
        SetProgress(position);
    }
    RunProbes();
    if (m_concentrators != nullptr) {
        // Once per run, not again in the summary view: it waits for answers.
        diagnosis::ApplyConcentrators(m_concentrators->Probe({}), m_findings);
        FillPages();
    }
    for (int position = 51; position <= 100; ++position)
        SetProgress(position);
    m_stop->setEnabled(false);
    m_detailBox->setEnabled(true);
    m_start->setEnabled(true);
    m_detailBox->setChecked(false);
    OnSwitchView();
    m_result->setText(FromGbk(m_findings.resultText));
}

void CDiagnoseDlg::OnSwitchView()
{
    m_detail = m_detailBox->isChecked() ? 1 : 0;
    if (m_detail == 1) {
        ShowSummary(false);
        return;
    }
    RunProbes();
    ShowSummary(true);
}

void CDiagnoseDlg::OnConfigure()
{
    CModemSetDlg dialog(this);
    if (runModal)
        runModal(dialog);
    else
        dialog.exec();
}

void CDiagnoseDlg::RunProbes()
{
    diagnosis::BroadbandProbe(m_inputs, m_messages, std::cout).Run(m_findings);
    FillPages();
}

void CDiagnoseDlg::FillPages()
{
    const std::vector<diagnosis::DetailPage> pages = diagnosis::DetailPages(m_findings);
    for (std::size_t i = 0; i < pages.size(); ++i)
        m_pages[i]->SetRows(pages[i].rows, i == 3 ? 0 : -1);
}

void CDiagnoseDlg::ShowSummary(bool summary)
{
    const std::array<LinkState, 3> states = {m_findings.card, m_findings.driver,
                                             m_findings.gateway};
    for (std::size_t link = 0; link < m_states.size(); ++link)
        for (int s = 0; s < 3; ++s)
            m_states[link][static_cast<std::size_t>(s)]->setVisible(summary &&
                                                                    s == StateIndex(states[link]));
    for (QWidget* w : m_chain)
        w->setVisible(summary);
    m_local->setVisible(summary);
    m_exchange->setVisible(summary);
    m_resultTitle->setVisible(summary);
    m_result->setVisible(summary);
    m_progress->setVisible(summary);
    m_tabs->setVisible(!summary);
}

void CDiagnoseDlg::SetProgress(int position)
{
    m_progress->setValue(position);
    m_trail.push_back(position);
    if (m_progress->isVisible())
        m_progress->repaint();
}
