#include "UpdateCheck.h"

#include "UpdateFiles.h"
#include "UpdateVersion.h"
#include "platform/codepage/Codepage.h"
#include "platform/profile/PrivateProfile.h"
#include "platform/system/Process.h"
#include "platform/system/ProgramFolder.h"

namespace update {
namespace {

using namespace cp936::literals;

// Buffer lengths the client reads with.
constexpr std::size_t kConfigValueSize = 260;
constexpr std::size_t kOfferedVersionSize = 128;

bool DefaultStart(const std::string& program)
{
    return sys::StartProgram(program);
}

} // namespace

CUpdateCheck::CUpdateCheck(sys::IMessageBox& box, sys::IUiThread& ui,
                           std::function<bool()> isAutoUpdateOn,
                           std::function<bool(const std::string&)> startProgram)
    : m_box(box), m_ui(ui), m_isAutoUpdateOn(std::move(isAutoUpdateOn)),
      m_startProgram(startProgram ? std::move(startProgram) : DefaultStart), m_workerBox(box, ui)
{
}

CUpdateCheck::~CUpdateCheck()
{
    m_workerBox.Cancel();
    m_cancel = true;
    std::lock_guard lock(m_mutex);
    if (m_worker.joinable())
        m_worker.join();
}

bool CUpdateCheck::Claim()
{
    return !m_claimed.exchange(true);
}

CheckOutcome CUpdateCheck::Run()
{
    if (!Claim())
        return CheckOutcome::AlreadyRan;
    if (m_isAutoUpdateOn && !m_isAutoUpdateOn())
        return CheckOutcome::SettingOff;
    return RunChecked(false);
}

void CUpdateCheck::RunInBackground()
{
    if (!Claim())
        return;
    if (m_isAutoUpdateOn && !m_isAutoUpdateOn()) {
        m_outcome = CheckOutcome::SettingOff;
        return;
    }
    std::lock_guard lock(m_mutex);
    m_worker = std::thread([this] { m_outcome = RunChecked(true); });
}

CheckOutcome CUpdateCheck::Wait()
{
    std::lock_guard lock(m_mutex);
    if (m_worker.joinable())
        m_worker.join();
    return m_outcome;
}

CheckOutcome CUpdateCheck::RunChecked(bool fromWorker)
{
    const std::string programFolder = sys::ProgramFolder();
    const std::string listPath = TempFolder() + kListFileName;
    UpdateConfig config = ReadUpdateConfig(programFolder, kConfigValueSize);

    http::Url url;
    if (!http::ParseUrl(config.url, url) || url.service != http::Service::Http)
        return CheckOutcome::NoHttpUrl;
    FetchResult fetched = FetchToFile(url, listPath, &m_cancel);
    switch (fetched.outcome) {
    case FetchResult::NotSent:
        return CheckOutcome::NotSent;
    case FetchResult::BadStatus:
        return CheckOutcome::BadStatus;
    case FetchResult::WriteFailed:
    case FetchResult::BodyFailed:
        return CheckOutcome::ListNotSaved;
    case FetchResult::Done:
        break;
    }
    std::string offered = profile::GetPrivateProfileString(
        "Version", "Version", kDefaultOfferedVersion, kOfferedVersionSize, listPath);
    if (!IsNewerVersion(offered, config.version))
        return CheckOutcome::NotNewer;

    const std::string text = "发现新的版本，是否更新？"_gbk;
    const std::string caption = "提示更新"_gbk;
    sys::MbAnswer answer = sys::MbAnswer::No;
    if (fromWorker) {
        answer = m_workerBox.Show(text, caption, sys::MbIcon::Question, sys::MbButtons::YesNo);
    } else {
        m_ui.Send([&] {
            answer = m_box.Show(text, caption, sys::MbIcon::Question, sys::MbButtons::YesNo);
        });
    }
    if (m_cancel)
        return CheckOutcome::Declined;
    if (answer != sys::MbAnswer::Yes)
        return CheckOutcome::Declined;
    return m_startProgram(programFolder + kUpdaterFileName) ? CheckOutcome::UpdaterStarted
                                                            : CheckOutcome::UpdaterFailed;
}

bool StartUpdater(const std::function<bool(const std::string&)>& startProgram)
{
    const std::string program = sys::ProgramFolder() + kUpdaterFileName;
    return startProgram ? startProgram(program) : sys::StartProgram(program);
}

} // namespace update
