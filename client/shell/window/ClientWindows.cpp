#include "client/shell/window/ClientWindows.h"

#include "client/common/ClientContext.h"
#include "client/diagnosis/window/CDiagnoseDlg.h"
#include "client/panel/window/CContactPage.h"
#include "client/panel/window/CServicesPage.h"
#include "client/panel/window/CShortcutPage.h"
#include "client/records/window/CRecordQueryDlg.h"
#include "client/settings/window/CSettingsDlg.h"
#include "client/shell/window/CStatisticsDlg.h"
#include "client/storage/window/CUserManageDlg.h"

#include <QWidget>
#include <array>

const WindowTable& ClientWindows()
{
    // {ClientWindow::..., &OpenXxx}: void OpenXxx(ClientContext&, QWidget*),
    // declared in the window's client/<feature>/window/ header.
    static const WindowTable table = {
        {ClientWindow::Diagnosis, &OpenDiagnosis},
        {ClientWindow::Settings, &OpenSettings},
        {ClientWindow::Statistics, &OpenStatistics},
        {ClientWindow::RecordQuery, &OpenRecordQuery},
        {ClientWindow::UserManagement, &OpenUserManagement},
    };
    return table;
}

namespace {

using PageMaker = QWidget* (*)(ClientContext& context, QWidget* parent);

// By tab, from tab 1.
constexpr std::array<PageMaker, 3> kTabPages = {&MakeShortcutPage, &MakeServicesPage,
                                                &MakeContactPage};

} // namespace

QWidget* MakeTabPage(int tab, ClientContext& context, QWidget* parent)
{
    if (tab < 1 || tab > static_cast<int>(kTabPages.size()))
        return nullptr;
    return kTabPages[static_cast<std::size_t>(tab - 1)](context, parent);
}
