#include "browser/convertall.h"

#include "base/filename.h"
#include "base/nativefs.h"
#include "browser/conversion.h"
#include "browser/panel.h"
#include "dialogs/messages.h"
#include "dialogs/widgets.h"
#include "imaging/conversion.h"
#include "imaging/imagekit.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QListWidget>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <mutex>
#include <thread>
#include <vector>

namespace kelbo {

namespace {

QString Shown(const QString &path)
{
    return QDir::toNativeSeparators(DisplayFileName(path));
}

enum class Outcome { Converted, Skipped, Incomplete, Failed };

Outcome ConvertOne(const BatchFile &file, std::int32_t quality, std::uint16_t &code)
{
    const QByteArray jpg = FileNameBytes(file.jpg);
    if (native::EntryExists(jpg))
        return Outcome::Skipped; // made since the batch was planned
    const PackedDibPtr image(LoadImageFile(FileNameBytes(file.tga).constData(), kLoadInMemory));
    if (!image) {
        code = ImageError();
        return Outcome::Failed;
    }
    if (ImageEndedEarly())
        return Outcome::Incomplete;
    SetJpegQuality(quality);
    if (SaveImageAsJpegAtomically(image.get(), jpg.constData(), ExistingJpeg::Keep))
        return Outcome::Converted;
    code = ImageError();
    // Refused because a JPEG of that name appeared while this one was written.
    return native::EntryExists(jpg) ? Outcome::Skipped : Outcome::Failed;
}

// Joins the worker on every path out of the command, after asking it to stop: the
// window may be closing while a batch runs.
class Worker {
public:
    Worker(std::atomic_bool &cancel, std::function<void()> work) : cancel_(cancel), thread_(std::move(work)) {}
    ~Worker()
    {
        cancel_ = true;
        thread_.join();
    }
    Worker(const Worker &) = delete;
    Worker &operator=(const Worker &) = delete;

private:
    std::atomic_bool &cancel_;
    std::thread thread_;
};

// A progress dialog that only asks to stop. QProgressDialog itself resets and hides
// on Cancel (through a connection it makes by name, which a disconnect by function
// pointer does not undo), on Escape and on its close button; any of these would lift
// the program's block while the worker still uses the image kit.
class StopOnlyProgressDialog : public QProgressDialog {
public:
    StopOnlyProgressDialog(const QString &label, int count, QWidget *owner)
        : QProgressDialog(label, QStringLiteral("Cancel"), 0, count, owner)
    {
        QObject::disconnect(this, SIGNAL(canceled()), this, SLOT(cancel()));
        QObject::disconnect(this, &QProgressDialog::canceled, this, &QProgressDialog::cancel);
    }

    // Escape, and QDialog's answer to a close request.
    void reject() override { emit canceled(); }

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->ignore();
        emit canceled();
    }
};

} // namespace

QList<BatchFile> PlanBatch(const QString &gameFolder, const QStringList &entries, int &skipped)
{
    QList<BatchFile> files;
    skipped = 0;
    for (const QString &entry : entries) {
        if (!OffersConversion(entry))
            continue;
        const QString tga = gameFolder + entry;
        const QString jpg = ConvertedFileName(tga);
        if (native::EntryExists(FileNameBytes(jpg)))
            ++skipped;
        else
            files.append({tga, jpg});
    }
    return files;
}

BatchResult ConvertBatch(const QList<BatchFile> &files, std::int32_t quality, const std::atomic_bool &cancel,
                         const std::function<void(int)> &starting, unsigned threads)
{
    const int count = static_cast<int>(files.size());
    std::vector<Outcome> outcomes(static_cast<std::size_t>(count), Outcome::Failed);
    std::vector<std::uint16_t> codes(static_cast<std::size_t>(count), kErrNone);
    std::vector<RemedyAt> remedies(static_cast<std::size_t>(count));
    // Files are handed out one at a time, in list order, so that the progress counts up
    // and a cancel leaves the files after those begun.
    std::mutex handing;
    int next = 0;
    const auto takeNext = [&]() -> int {
        const std::lock_guard lock(handing);
        if (cancel || next >= count)
            return -1;
        const int k = next++;
        if (starting)
            starting(k);
        return k;
    };
    // Each thread loads and saves through the kit's state of its own.
    const auto convert = [&] {
        for (int k = takeNext(); k >= 0; k = takeNext()) {
            const auto at = static_cast<std::size_t>(k);
            outcomes[at] = ConvertOne(files[k], quality, codes[at]);
            // What the user can do is judged at once, as the disk is at the failure.
            if (outcomes[at] == Outcome::Failed)
                remedies[at] = ConversionRemedy(codes[at], files[k].jpg);
        }
    };
    const unsigned wanted = threads != 0 ? threads : std::max(1u, std::thread::hardware_concurrency());
    const unsigned helpers = std::min(wanted, static_cast<unsigned>(std::max(count, 1))) - 1;
    {
        std::vector<std::jthread> others;
        for (unsigned i = 0; i < helpers; ++i)
            others.emplace_back(convert);
        convert();
    } // the others are joined here

    BatchResult result;
    for (int k = 0; k < next; ++k) {
        const auto at = static_cast<std::size_t>(k);
        switch (outcomes[at]) {
        case Outcome::Converted:
            ++result.converted;
            break;
        case Outcome::Skipped:
            ++result.skipped;
            break;
        case Outcome::Incomplete:
            result.incomplete.append(files[k].tga);
            break;
        case Outcome::Failed:
            result.failed.append({files[k].tga, codes[at], remedies[at]});
            break;
        }
    }
    result.notConverted = count - next;
    return result;
}

QString BatchSummary(const BatchResult &result)
{
    QString text = QStringLiteral("Converted: %1\nSkipped (a JPEG was there): %2\nFailed: %3")
                       .arg(result.converted)
                       .arg(result.skipped)
                       .arg(result.failed.size());
    if (!result.incomplete.isEmpty())
        text += QStringLiteral("\nIncomplete, left for a later run: %1").arg(result.incomplete.size());
    if (result.notConverted > 0)
        text += QStringLiteral("\nNot converted (cancelled): %1").arg(result.notConverted);
    for (const BatchFailure &failure : result.failed)
        text += QStringLiteral("\n\n") + Shown(failure.tga) + QStringLiteral("\n") + ConversionFailureReason(failure.code)
                + RemedyLine(failure.remedy);
    for (const QString &tga : result.incomplete)
        text += QStringLiteral("\n\n") + Shown(tga)
                + QStringLiteral("\nThe file ends before its picture does: the game may still be writing it. "
                                 "It was not converted; convert all again once it is complete.");
    return text;
}

QString BatchProgressText(int k, int count, const QString &file)
{
    return QStringLiteral("%1 of %2\n%3").arg(k).arg(count).arg(Shown(file));
}

BatchResult RunBatchWithProgress(QWidget *owner, const QList<BatchFile> &files, const BatchWork &work)
{
    const int count = static_cast<int>(files.size());
    StopOnlyProgressDialog progress(BatchProgressText(1, count, files.isEmpty() ? QString() : files.first().tga),
                                    count, owner);
    progress.setWindowTitle(QStringLiteral("Convert All TGA Screenshots to JPEG"));
    FitCaption(&progress);
    // Modal for the whole program: the batch works on the listed screenshots, which no
    // other command may rename, remove or convert meanwhile, and the list is walked
    // again when it ends.
    progress.setWindowModality(Qt::ApplicationModal);
    progress.setMinimumDuration(0);
    progress.setAutoClose(false);
    progress.setAutoReset(false);

    std::atomic_bool cancel = false;
    // Asks the worker to stop after the file at hand; the dialog stays until it has.
    QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
        if (cancel.exchange(true))
            return;
        progress.setLabelText(QStringLiteral("Stopping after the file at hand\u2026"));
        if (auto *button = progress.findChild<QPushButton *>())
            button->setEnabled(false);
    });
    BatchResult result;
    QEventLoop finished;
    {
        const Worker worker(cancel, [&] {
            result = work(cancel, [&](int k) {
                QMetaObject::invokeMethod(&progress, [&progress, &cancel, &files, k, count] {
                    progress.setValue(k);
                    if (!cancel)
                        progress.setLabelText(BatchProgressText(k + 1, count, files[k].tga));
                });
            });
            QMetaObject::invokeMethod(&finished, [&finished] { finished.quit(); });
        });
        progress.show();
        finished.exec();
    }
    progress.setValue(count);
    progress.hide();
    return result;
}

void ConvertAllScreenshots(QWidget *owner, const QString &gameFolder, QListWidget *lstImageFiles,
                           std::int32_t quality)
{
    QStringList entries;
    for (int row = 0; row < lstImageFiles->count(); ++row)
        entries.append(EntryAt(lstImageFiles, row));
    const QString selected = SelectedEntry(lstImageFiles);
    int skipped = 0;
    const QList<BatchFile> files = PlanBatch(gameFolder, entries, skipped);
    const int count = static_cast<int>(files.size());

    BatchResult result;
    if (count > 0) {
        result = RunBatchWithProgress(owner, files, [&files, quality](const std::atomic_bool &cancel,
                                                                     const std::function<void(int)> &starting) {
            return ConvertBatch(files, quality, cancel, starting);
        });
    }
    result.skipped += skipped;
    MessageDlg(count == 0 && skipped == 0 ? QStringLiteral("There are no TGA screenshots to convert.")
                                          : BatchSummary(result),
               MsgKind::Information, MsgButtons::Ok, owner);
    RefillImageList(gameFolder, lstImageFiles);
    SelectRow(lstImageFiles, RowOfEntry(lstImageFiles, selected));
}

} // namespace kelbo
