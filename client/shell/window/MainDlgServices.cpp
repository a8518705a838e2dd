#include "client/shell/window/MainDlgServices.h"

#include "client/common/LogindShutdown.h"
#include "client/common/QtMessageBox.h"
#include "client/common/QtUiThread.h"
#include "client/records/RecordStore.h"
#include "client/settings/ShutdownPlan.h"
#include "client/shell/window/Notifier.h"
#include "client/storage/CConfigXml.h"
#include "library/ConnectManage.h"
#include "platform/system/Opener.h"

namespace {

// `given` when set, else a new T made from `args`, kept in `own`.
template <typename T, typename U, typename... Args>
U* OrOwn(U* given, std::unique_ptr<T>& own, Args&&... args)
{
    if (given != nullptr)
        return given;
    own = std::make_unique<T>(std::forward<Args>(args)...);
    return own.get();
}

} // namespace

// The connection manager before the configuration store, as the program
// builds them.
OwnServices::OwnServices(const MainDlgServices& given, QWidget* owner)
    : manager(OrOwn(given.manager, m_manager)), config(OrOwn(given.config, m_config)),
      records(OrOwn(given.records, m_records)), messages(OrOwn(given.messages, m_messages, owner)),
      opener(given.opener != nullptr ? given.opener : &sys::DesktopOpener()),
      ui(OrOwn(given.uiThread, m_ui)), notifier(OrOwn(given.notifier, m_notifier)),
      desktopNotifier(m_notifier.get()), timer4(given.onTimer4)
{
    if (timer4)
        return;
    auto now = [this] {
        std::tm local = records->Clock().Now();
        return std::mktime(&local);
    };
    m_shutdown = std::make_unique<LogindShutdown>();
    m_shutdownPlan = std::make_unique<settings::ShutdownScheduler>(*config, *m_shutdown, now());
    timer4 = [this, now] {
        m_shutdownPlan->Tick(now());
    };
}

OwnServices::~OwnServices() = default;
