// A step in the viewer to the next full-HD TGA screenshot, as the user waits for it:
// from the key to the picture painted in the window, its preview made as well. In every
// iteration one step goes to a screenshot the viewer made ready in the background, and
// one, timed the same way, to a screenshot it did not (the load and conversion on the
// window's thread, as every step had it before). The iteration's time is the step to
// the ready one; the counters give the other ("cold_ms") and the ratio ("x_cold").
//
// Runs headless (Qt's offscreen screen) unless QT_QPA_PLATFORM says otherwise; under
// xvfb-run with QT_QPA_PLATFORM=xcb the picture is painted to an X server's screen.

#include "bench/screenshots.h"
#include "browser/panel.h"
#include "browser/viewer.h"
#include "dialogs/widgets.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <stdexcept>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr int kShots = 3;

// A game folder with three screenshots in the list, the viewer open on the first.
struct SteppingViewer {
    QTemporaryDir game;
    QListWidget list;
    kelbo::TImage preview;
    TfrmImage viewer;
    std::unique_ptr<kelbo::ViewerStepper> stepper;

    SteppingViewer()
    {
        QDir(game.path()).mkpath(QStringLiteral("baseEF/screenshots"));
        for (int i = 0; i < kShots; ++i) {
            const QString name = game.filePath(QStringLiteral("baseEF/screenshots/shot%1.tga").arg(1000 + i));
            std::ofstream(QFile::encodeName(name).toStdString(), std::ios::binary) << kelbo::bench::ScreenshotTga(7 + i);
        }
        kelbo::RefillImageList(game.path(), &list);
        if (list.count() != kShots)
            throw std::runtime_error("the screenshots were not listed");
        kelbo::SelectRow(&list, 0);
        const QString first = game.path() + kelbo::EntryAt(&list, 0);
        viewer.ShowReady(kelbo::MakeReady(QFile::encodeName(first), viewer.FittedSize()), first);
        viewer.show();
        QApplication::processEvents();
        stepper = std::make_unique<kelbo::ViewerStepper>(viewer, game.path(), &list, [this](const QPixmap &bitmap) {
            kelbo::ShowPreviewOf(bitmap, &preview, QPixmap());
        });
        stepper->PreloadNeighbours();
    }

    // One step, timed until the window has painted it.
    double Step(kelbo::ViewerStep to)
    {
        const Clock::time_point start = Clock::now();
        stepper->Step(to);
        viewer.repaint();
        return std::chrono::duration<double>(Clock::now() - start).count();
    }

    void Settle()
    {
        if (!stepper->Preloading().WaitUntilIdle(60s))
            throw std::runtime_error("the preloading did not end");
        QApplication::processEvents();
    }
};

void BM_ViewerStepToReadyBesideCold(benchmark::State &State)
{
    SteppingViewer open;
    double ready = 0, cold = 0;
    for (auto _ : State) {
        // On the first screenshot, its neighbour made ready: a step to it.
        open.Settle();
        const double toReady = open.Step(kelbo::ViewerStep::Next);
        // Nothing made ready: the next step loads and converts on the window's thread.
        open.Settle();
        open.stepper->Preloading().Cancel();
        const double toCold = open.Step(kelbo::ViewerStep::Next);
        if (kelbo::SelectedRow(&open.list) != 2 || open.viewer.Bitmap().isNull()) {
            State.SkipWithError("the steps did not show the screenshots");
            return;
        }
        // Back to the first, untimed, and nothing kept of the others.
        open.Settle();
        open.stepper->Preloading().Cancel();
        open.stepper->Step(kelbo::ViewerStep::First);
        State.SetIterationTime(toReady);
        ready += toReady;
        cold += toCold;
    }
    const double steps = static_cast<double>(State.iterations());
    State.counters["cold_ms"] = 1000 * cold / steps;
    State.counters["x_cold"] = ready / cold;
    State.counters["shown_width"] = open.viewer.Layout().shown.width();
}
BENCHMARK(BM_ViewerStepToReadyBesideCold)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(30);

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
