// Opening the record window and showing the query of every month over the
// 120 month files (120,000 rows) up to the first paint of its list, on the
// offscreen platform. One turn: the window is made (it reads every month
// file for its user box) and shown, "查询" is clicked, and events are
// processed until the list's viewport has had its paint event (Qt paints
// the window and its widgets into the backing store in that one pass); the
// parts are reported apart. pugixml loading the same files runs in the same
// loop as the reference.

#include "bench/records/MonthFiles.h"
#include "bench/records/RatioMain.h"
#include "client/records/LocalClock.h"
#include "client/records/RecordStore.h"
#include "client/records/window/CRecordQueryDlg.h"
#include "client/records/window/RecordTableModel.h"
#include "tests/support/RecordingMessageBox.h"
#include "tests/support/RecordingOpener.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace {

using Clock = std::chrono::steady_clock;
using recordbench::MonthFiles;

// Notes the first paint event of the watched widget.
class PaintSeen : public QObject
{
public:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            seen = true;
        return QObject::eventFilter(watched, event);
    }
    bool seen = false;
};

struct Parts
{
    Clock::duration open{}, query{}, paint{};
};

void OpenQueryAndPaint(const records::RecordStore& store, Parts& parts)
{
    RecordingMessageBox messages;
    std::vector<std::string> opened;
    RecordingOpener opener{opened};
    const Clock::time_point start = Clock::now();
    CRecordQueryDlg dialog(store, messages, opener, records::SystemClock());
    PaintSeen painted;
    dialog.List()->viewport()->installEventFilter(&painted);
    dialog.show();
    const Clock::time_point shown = Clock::now();
    dialog.Button(QStringLiteral("查询"))->click();
    const Clock::time_point queried = Clock::now();
    QElapsedTimer patience;
    patience.start();
    while (!painted.seen) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (patience.elapsed() > 30000)
            std::abort(); // the list never painted
    }
    const Clock::time_point end = Clock::now();
    if (static_cast<std::size_t>(dialog.Model().rowCount()) != recordbench::kRows ||
        dialog.TotalsLine()->text().isEmpty())
        std::abort();
    parts.open += shown - start;
    parts.query += queried - shown;
    parts.paint += end - queried;
}

double Ms(Clock::duration total, benchmark::IterationCount turns)
{
    return std::chrono::duration<double, std::milli>(total).count() / static_cast<double>(turns);
}

void BM_OpenQueryFirstPaintOverPugixml(benchmark::State& state)
{
    const MonthFiles& files = MonthFiles::Get();
    const records::RecordStore store(files.Folder());
    Parts parts;
    Clock::duration pugixml{};
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        OpenQueryAndPaint(store, parts);
        const Clock::time_point middle = Clock::now();
        files.PugixmlLoad();
        const Clock::time_point end = Clock::now();
        pugixml += end - middle;
        state.SetIterationTime(std::chrono::duration<double>(middle - start).count());
    }
    const benchmark::IterationCount turns = state.iterations();
    state.counters["open_ms"] = Ms(parts.open, turns);
    state.counters["query_ms"] = Ms(parts.query, turns);
    state.counters["paint_ms"] = Ms(parts.paint, turns);
    state.counters["pugixml_ms"] = Ms(pugixml, turns);
    state.counters["ratio"] =
        std::chrono::duration<double>(parts.open + parts.query + parts.paint).count() /
        std::chrono::duration<double>(pugixml).count();
}
BENCHMARK(BM_OpenQueryFirstPaintOverPugixml)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->MinTime(3.0);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    benchmark::Initialize(&argc, argv);
    QApplication app(argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.Ratio() > 0)
        std::printf("open the record window + query + first paint of the list, 120,000 rows, "
                    "offscreen / pugixml load: %.2f (no goal of its own)\n",
                    reporter.Ratio());
    benchmark::Shutdown();
    return 0;
}
