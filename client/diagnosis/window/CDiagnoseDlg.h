#pragma once

#include "client/diagnosis/DiagnosisFindings.h"

#include <QDialog>
#include <array>
#include <functional>

class CDetailPage;
class CPageTabCtrl;
class QCheckBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
struct ClientContext;
namespace diagnosis {
class IConcentratorProbe;
class IDiagnosisInputs;
} // namespace diagnosis
namespace sys {
class IMessageBox;
}

// Opens the diagnosis window over `parent` on this machine's inputs.
void OpenDiagnosis(ClientContext& context, QWidget* parent);

// The broadband diagnosis window: the chain picture with the tested links,
// the result text and the progress bar (summary view), or the detail pages
// (detail view). "开始" runs the probes; the summary view runs them again.
class CDiagnoseDlg : public QDialog
{
    Q_OBJECT
public:
    static constexpr int kWidth = 760;
    static constexpr int kHeight = 362;

    // `concentrators` may be null: the gateway link then stays neutral.
    CDiagnoseDlg(sys::IMessageBox& messages, diagnosis::IDiagnosisInputs& inputs,
                 diagnosis::IConcentratorProbe* concentrators, QWidget* parent = nullptr);

    // Shows a modal dialog; tests answer it instead of running its loop.
    std::function<int(QDialog&)> runModal;

    // The run of "开始".
    void OnStart();
    // The check box was clicked (or the run switches back).
    void OnSwitchView();
    // "配置": the modem settings dialog.
    void OnConfigure();

    const diagnosis::DiagnosisFindings& Findings() const { return m_findings; }
    // Positions the progress bar was set to during the last run.
    const std::vector<int>& ProgressTrail() const { return m_trail; }
    CDetailPage* Page(int index) const;
    // The picture on show for the card (0), driver (1) or gateway (2) link:
    // "neutral", "working" or "fault".
    QString LinkPicture(int link) const;

    enum Link
    {
        Card,
        Driver,
        Gateway
    };

private:
    void BuildChain();
    void BuildPages();
    void BuildButtons();
    void RunProbes();
    void ShowSummary(bool summary);
    void FillPages();
    void SetProgress(int position);

    sys::IMessageBox& m_messages;
    diagnosis::IDiagnosisInputs& m_inputs;
    diagnosis::IConcentratorProbe* m_concentrators;
    diagnosis::DiagnosisFindings m_findings;
    int m_detail = 0;
    std::vector<int> m_trail;

    QLabel* m_side = nullptr;
    QGroupBox* m_local = nullptr;
    QGroupBox* m_exchange = nullptr;
    // Per tested link: the neutral, working and fault pictures in one place.
    std::array<std::array<QLabel*, 3>, 3> m_states{};
    std::vector<QWidget*> m_chain; // the other pictures and the labels
    QLabel* m_resultTitle = nullptr;
    QLabel* m_result = nullptr;
    QProgressBar* m_progress = nullptr;
    CPageTabCtrl* m_tabs = nullptr;
    std::array<CDetailPage*, 5> m_pages{};
    QCheckBox* m_detailBox = nullptr;
    QPushButton* m_start = nullptr;
    QPushButton* m_stop = nullptr;
    QPushButton* m_configure = nullptr;
    QPushButton* m_exit = nullptr;
};
