#pragma once

#include "client/records/RecordCharts.h"

#include <QDialog>
#include <vector>

class QChartView;

// "上网记录图表": the online time (hours) and the traffic (MB, sent and
// received stacked) of the rows the record window lists, one bar per day
// or month (RecordCharts.h), with the exact figures in each bar's tooltip.
class CRecordChartDlg : public QDialog
{
    Q_OBJECT
public:
    CRecordChartDlg(const std::vector<records::RecordRow>& rows,
                    const records::RecordFilter& filter, QWidget* parent = nullptr);

    const std::vector<records::ChartBar>& Bars() const { return m_bars; }
    // The tooltip text of bar `index` (UTF-8).
    QString BarTip(int index) const;

private:
    QChartView* MakeTimeChart();
    QChartView* MakeTrafficChart();

    std::vector<records::ChartBar> m_bars;
};
