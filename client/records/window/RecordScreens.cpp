#include "client/records/window/RecordScreens.h"

#include "client/records/LocalClock.h"
#include "client/records/RecordFile.h"
#include "client/records/RecordStore.h"
#include "client/records/window/CAddRecordDlg.h"
#include "client/records/window/CRecordChartDlg.h"
#include "client/records/window/CRecordQueryDlg.h"
#include "client/records/window/RecordTableModel.h"
#include "platform/codepage/Codepage.h"
#include "platform/system/AtomicFile.h"
#include "platform/system/MessageBox.h"
#include "platform/system/Opener.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QPixmap>
#include <cstdio>
#include <filesystem>

using namespace cp936::literals;

namespace {

class NoMessages : public sys::IMessageBox
{
public:
    sys::MbAnswer Show(const std::string&, const std::string&, sys::MbIcon, sys::MbButtons) override
    {
        return sys::MbAnswer::No;
    }
};

class NoOpener : public sys::IOpener
{
public:
    bool Open(const std::string&) override { return false; }
};

int Save(QWidget& w, const QString& dir, const QString& name)
{
    w.show();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    const QString path = dir + QLatin1Char('/') + name + QStringLiteral(".png");
    const bool ok = w.grab().save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok ? 0 : 1;
}

// A month of connections: most closed normally with traffic, some dropped.
void WriteSampleMonth(const std::string& folder, int year, int month)
{
    records::RecordFile file;
    const char* users[] = {"zhangwei", "liuyang", "zhangwei"};
    for (int day = 1; day <= 28; day += 2) {
        char start[32], end[32];
        std::snprintf(start, sizeof start, "%04d-%02d-%02d %02d:%02d:10", year, month, day,
                      8 + day % 12, day * 2 % 60);
        std::snprintf(end, sizeof end, "%04d-%02d-%02d %02d:%02d:45", year, month, day,
                      9 + day % 12 + day % 3, (day * 7) % 60);
        const bool dropped = day % 9 == 0;
        file.InsertFirst({users[day % 3], start, end, "10.64.0." + std::to_string(2 + day),
                          dropped ? "非法断开"_gbk : "正常断开"_gbk,
                          dropped ? "" : std::to_string(1200000 + day * 91733),
                          dropped ? "" : std::to_string(25000000 + day * 1834211)});
    }
    char name[16];
    std::snprintf(name, sizeof name, "%04d-%02d.xml", year, month);
    file.Save(folder + name);
}

} // namespace

int SaveRecordScreens(const QString& dir, const std::string& recordFolder)
{
    std::error_code ignored;
    std::filesystem::create_directories(recordFolder, ignored);
    WriteSampleMonth(recordFolder, 2024, 2);
    WriteSampleMonth(recordFolder, 2024, 3);
    const records::RecordStore store(recordFolder);
    NoMessages messages;
    NoOpener opener;

    CRecordQueryDlg query(store, messages, opener, records::SystemClock());
    query.YearBox()->setCurrentText(QStringLiteral("2024"));
    query.MonthBox()->setCurrentText(QStringLiteral("03"));
    query.Query();
    int failures = Save(query, dir, QStringLiteral("records"));

    CAddRecordDlg add(QDateTime(QDate(2024, 3, 5), QTime(8, 7, 9)), &query);
    failures += Save(add, dir, QStringLiteral("records-add"));

    records::RecordFilter filter;
    filter.year = "2024";
    filter.month = "03";
    CRecordChartDlg charts(query.Model().Rows(), filter, &query);
    failures += Save(charts, dir, QStringLiteral("records-charts"));
    return failures;
}
