#include "client/records/window/CRecordChartDlg.h"

#include "client/common/Gbk.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCursor>
#include <QDialogButtonBox>
#include <QPushButton>
#include <QStackedBarSeries>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

constexpr double kBytesPerMb = 1024.0 * 1024.0;

QStringList Labels(const std::vector<records::ChartBar>& bars)
{
    QStringList labels;
    for (const records::ChartBar& bar : bars)
        labels << FromGbk(bar.label);
    return labels;
}

QChartView* MakeView(QChart* chart, QAbstractBarSeries* series,
                     const std::vector<records::ChartBar>& bars, const QString& unit,
                     QWidget* parent)
{
    chart->addSeries(series);
    auto* categories = new QBarCategoryAxis(chart);
    categories->append(Labels(bars));
    // A month's days fit side by side only in a smaller type.
    if (bars.size() > 12) {
        QFont small = categories->labelsFont();
        small.setPixelSize(9);
        categories->setLabelsFont(small);
    }
    chart->addAxis(categories, Qt::AlignBottom);
    series->attachAxis(categories);
    auto* values = new QValueAxis(chart);
    values->setTitleText(unit);
    values->setLabelFormat(QStringLiteral("%.1f"));
    values->setMin(0);
    chart->addAxis(values, Qt::AlignLeft);
    series->attachAxis(values);
    chart->legend()->setAlignment(Qt::AlignBottom);
    auto* view = new QChartView(chart, parent);
    view->setRenderHint(QPainter::Antialiasing);
    view->setMinimumHeight(220);
    return view;
}

} // namespace

CRecordChartDlg::CRecordChartDlg(const std::vector<records::RecordRow>& rows,
                                 const records::RecordFilter& filter, QWidget* parent)
    : QDialog(parent), m_bars(records::ChartBars(rows, filter))
{
    setWindowTitle(QStringLiteral("上网记录图表"));
    auto* buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("退出"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(MakeTimeChart());
    layout->addWidget(MakeTrafficChart());
    layout->addWidget(buttons);
    resize(1040, 560);
}

QString CRecordChartDlg::BarTip(int index) const
{
    if (index < 0 || index >= static_cast<int>(m_bars.size()))
        return {};
    const records::RecordTotals& totals = m_bars[static_cast<std::size_t>(index)].totals;
    return QStringLiteral("%1\n次数：%2\n时间：%3\n发送：%4字节\n接收：%5字节")
        .arg(FromGbk(m_bars[static_cast<std::size_t>(index)].label))
        .arg(totals.Count())
        .arg(FromGbk(records::DurationText(totals.Time())))
        .arg(QString::fromStdString(records::GroupedDigits(totals.Sent())))
        .arg(QString::fromStdString(records::GroupedDigits(totals.Received())));
}

QChartView* CRecordChartDlg::MakeTimeChart()
{
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("上网时间"));
    auto* hours = new QBarSet(QStringLiteral("时间（小时）"));
    for (const records::ChartBar& bar : m_bars)
        *hours << static_cast<double>(bar.totals.Time().TotalSeconds()) / 3600.0;
    auto* series = new QBarSeries(chart);
    series->append(hours);
    connect(series, &QBarSeries::hovered, this, [this](bool on, int index, QBarSet*) {
        if (on)
            QToolTip::showText(QCursor::pos(), BarTip(index));
    });
    return MakeView(chart, series, m_bars, QStringLiteral("小时"), this);
}

QChartView* CRecordChartDlg::MakeTrafficChart()
{
    auto* chart = new QChart;
    chart->setTitle(QStringLiteral("流量"));
    auto* sent = new QBarSet(QStringLiteral("发送（MB）"));
    auto* received = new QBarSet(QStringLiteral("接收（MB）"));
    for (const records::ChartBar& bar : m_bars) {
        *sent << static_cast<double>(bar.totals.Sent()) / kBytesPerMb;
        *received << static_cast<double>(bar.totals.Received()) / kBytesPerMb;
    }
    auto* series = new QStackedBarSeries(chart);
    series->append(sent);
    series->append(received);
    connect(series, &QStackedBarSeries::hovered, this, [this](bool on, int index, QBarSet*) {
        if (on)
            QToolTip::showText(QCursor::pos(), BarTip(index));
    });
    return MakeView(chart, series, m_bars, QStringLiteral("MB"), this);
}
