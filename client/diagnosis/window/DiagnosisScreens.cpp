#include "client/diagnosis/window/DiagnosisScreens.h"

#include "client/common/CPageTabCtrl.h"
#include "client/diagnosis/ConcentratorProbe.h"
#include "client/diagnosis/RecordedInputs.h"
#include "client/diagnosis/window/CDiagnoseDlg.h"
#include "client/diagnosis/window/CModemSetDlg.h"
#include "platform/system/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QTabBar>
#include <QTest>
#include <cstdio>

namespace {

class NoMessages : public sys::IMessageBox
{
public:
    sys::MbAnswer Show(const std::string&, const std::string&, sys::MbIcon, sys::MbButtons) override
    {
        return sys::MbAnswer::Ok;
    }
};

class OneConcentrator : public diagnosis::IConcentratorProbe
{
public:
    diagnosis::ConcentratorOutcome Probe(const std::vector<std::string>&) override
    {
        return {true, {{"1", "eth0", "BRAS-Quimbel-01", "02-00-5E-10-00-01", "internet", "2 ms"}}};
    }
};

int Save(QWidget& w, const QString& dir, const QString& name)
{
    w.show();
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok ? 0 : 1;
}

void ShowPage(CDiagnoseDlg& dialog, int page)
{
    auto* tabs = dialog.findChild<CPageTabCtrl*>();
    QTabBar* bar = tabs->TabBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(page).center());
}

} // namespace

int SaveDiagnosisScreens(const QString& dir)
{
    diagnosis::RecordedInputs machine = diagnosis::WorkingMachine();
    NoMessages messages;
    OneConcentrator concentrator;
    CDiagnoseDlg dialog(messages, machine, &concentrator);
    int failures = Save(dialog, dir, QStringLiteral("diagnosis-before"));
    dialog.OnStart();
    failures += Save(dialog, dir, QStringLiteral("diagnosis-summary"));
    dialog.findChild<QCheckBox*>(QStringLiteral("detail"))->click();
    ShowPage(dialog, 2);
    failures += Save(dialog, dir, QStringLiteral("diagnosis-detail"));
    ShowPage(dialog, 4);
    failures += Save(dialog, dir, QStringLiteral("diagnosis-concentrators"));
    CModemSetDlg modem(&dialog, [] { return std::optional<std::string>("192.168.1.20"); });
    modem.AutoBox()->click();
    failures += Save(modem, dir, QStringLiteral("diagnosis-modem"));
    return failures;
}
