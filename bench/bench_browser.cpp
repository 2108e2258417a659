// Opening the browser panel walks the whole game folder. Timed on a generated tree of
// 20,000 files in 2,000 folders, beside find(1) listing the same three patterns on the
// same tree in one process run.

#include "browser/scan.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int kTopFolders = 40;
constexpr int kSubFoldersEach = 49; // 40 + 40 * 49 = 2,000 folders
constexpr int kFilesPerFolder = 10; // 20,000 files
// Four of every ten files are demos or screenshots, the rest other game data.
constexpr const char *kExtensions[kFilesPerFolder] = {
    ".efdemo", ".TGA", ".jpg", ".EFDEMO", ".pk3", ".cfg", ".txt", ".jpeg", ".dat", ".log",
};

void WriteSmallFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write("x", 1) != 1)
        throw std::runtime_error("cannot write " + path.toStdString());
}

void FillFolder(const QString &folder, int number)
{
    if (!QDir().mkpath(folder))
        throw std::runtime_error("cannot make " + folder.toStdString());
    for (int i = 0; i < kFilesPerFolder; ++i)
        WriteSmallFile(folder + QStringLiteral("/file%1_%2%3").arg(number).arg(i).arg(QLatin1String(kExtensions[i])));
}

// The tree, made once per run and removed at its end.
const QTemporaryDir &GameTree()
{
    static const std::unique_ptr<QTemporaryDir> tree = [] {
        auto dir = std::make_unique<QTemporaryDir>();
        int number = 0;
        for (int top = 0; top < kTopFolders; ++top) {
            const QString topFolder = dir->path() + QStringLiteral("/mod%1").arg(top);
            FillFolder(topFolder, number++);
            for (int sub = 0; sub < kSubFoldersEach; ++sub)
                FillFolder(topFolder + QStringLiteral("/sub%1").arg(sub), number++);
        }
        return dir;
    }();
    return *tree;
}

void BM_ScanGameFolderOnePass(benchmark::State &state)
{
    const QString folder = GameTree().path();
    kelbo::GameFolderFiles found;
    for (auto _ : state) {
        kelbo::ScanGameFolder(folder, found);
        benchmark::DoNotOptimize(found.demos.size() + found.images.size());
    }
    state.counters["entries"] = double(found.demos.size() + found.images.size());
}
BENCHMARK(BM_ScanGameFolderOnePass)->Unit(benchmark::kMillisecond);

// The three walks one after another, as the lists were first filled.
void BM_ScanThreeWalks(benchmark::State &state)
{
    const QString folder = GameTree().path();
    qsizetype count = 0;
    for (auto _ : state) {
        count = 0;
        for (const char *pattern : {kelbo::kDemoPattern, kelbo::kTgaPattern, kelbo::kJpgPattern}) {
            std::vector<QStringList> found;
            kelbo::ScanForPatterns(folder, {QString::fromLatin1(pattern)}, found);
            count += found[0].size();
        }
        benchmark::DoNotOptimize(count);
    }
    state.counters["entries"] = double(count);
}
BENCHMARK(BM_ScanThreeWalks)->Unit(benchmark::kMillisecond);

// One run of find(1), its output read to the end.
void BM_FindThreePatterns(benchmark::State &state)
{
    const std::string command = "find '" + QFile::encodeName(GameTree().path()).toStdString()
                                + "' \\( -iname '*.efdemo' -o -iname '*.tga' -o -iname '*.jpg' \\)";
    long lines = 0;
    for (auto _ : state) {
        FILE *pipe = popen(command.c_str(), "r");
        if (!pipe) {
            state.SkipWithError("popen failed");
            return;
        }
        lines = 0;
        char buffer[4096];
        while (fgets(buffer, sizeof buffer, pipe))
            ++lines;
        pclose(pipe);
    }
    state.counters["entries"] = double(lines);
}
BENCHMARK(BM_FindThreePatterns)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
