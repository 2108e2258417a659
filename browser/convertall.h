#pragma once
// "Convert All TGA Screenshots to JPEG…": every listed TGA screenshot without a JPEG
// beside it is converted, on as many threads as there are cores (the image kit keeps a
// state per thread), while a progress dialog keeps the window alive.

#include "base/failure.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>
#include <functional>

class QListWidget;
class QWidget;

namespace kelbo {

inline const QString kConvertAllCommand = QStringLiteral("Convert All TGA Screenshots to JPEG\u2026");

// One screenshot of the batch: full paths, every byte of the names kept.
struct BatchFile {
    QString tga;
    QString jpg;
};

struct BatchFailure {
    QString tga;
    std::uint16_t code = 0; // the kit's outcome code
    RemedyAt remedy;        // what the user can do, found when it failed
};

struct BatchResult {
    int converted = 0;
    int skipped = 0; // a JPEG was there (also one that appeared meanwhile)
    QList<BatchFailure> failed;
    int notConverted = 0; // left when the batch was cancelled
    // Files that end before their picture does, as one the game is still writing: no
    // JPEG is made, so that a later batch converts them once they are whole.
    QStringList incomplete;
};

// The batch for the listed entries: every .tga (in any letter case), in list order;
// one with an entry of its JPEG's name beside it is counted in `skipped` instead.
QList<BatchFile> PlanBatch(const QString &gameFolder, const QStringList &entries, int &skipped);

// Converts the files at `quality` on `threads` threads side by side (0: one per core),
// each taking the next file in list order as it is free. Each JPEG is written to a
// temporary file beside it and renamed into place only when complete, and never over
// an existing file. `starting(k)` runs before the k-th file (from 0) is begun, in
// order, on the thread that begins it; once `cancel` is set no further file is begun,
// and the batch ends when the files at hand are done. The result lists failures and
// incomplete files in list order, whichever thread met them.
BatchResult ConvertBatch(const QList<BatchFile> &files, std::int32_t quality, const std::atomic_bool &cancel,
                         const std::function<void(int)> &starting, unsigned threads = 0);

// The closing message: the counts, then each failure with its reason and each file
// that ended early.
QString BatchSummary(const BatchResult &result);
// The progress dialog's text for the k-th of `count` files (k from 1).
QString BatchProgressText(int k, int count, const QString &file);

// What the worker thread runs: the batch, told when the k-th file is begun and
// whether the user asked to stop.
using BatchWork = std::function<BatchResult(const std::atomic_bool &cancel, const std::function<void(int)> &starting)>;

// Runs `work` for `files` on a worker thread under a progress dialog that is modal for
// the whole program. Cancel, Escape and the window's close button all ask the work to
// stop after the files at hand; the dialog, and with it the block on every other
// window, stays until the worker has ended. Returns what `work` returned.
BatchResult RunBatchWithProgress(QWidget *owner, const QList<BatchFile> &files, const BatchWork &work);

// The command: plans the batch from `lstImageFiles`, converts it on every core under a
// modal progress dialog (Cancel stops after the files at hand), shows the
// summary in an Information box and lists the screenshots again.
void ConvertAllScreenshots(QWidget *owner, const QString &gameFolder, QListWidget *lstImageFiles,
                           std::int32_t quality);

} // namespace kelbo
