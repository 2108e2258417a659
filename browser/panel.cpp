#include "browser/panel.h"

#include "browser/scan.h"
#include "dialogs/widgets.h"
#include "imaging/imagekit.h"
#include "imaging/screenimage.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QListWidget>
#include <QMouseEvent>
#include <QSignalBlocker>

#include <functional>

namespace kelbo {

namespace {

// The window does not respond while the walks run; the cursor says so.
class BusyCursor {
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Where an item keeps its entry with every byte of the file's name; its text is the
// name as shown.
constexpr int kEntryRole = Qt::UserRole;

QString EntryOf(const QListWidgetItem *item)
{
    const QVariant entry = item->data(kEntryRole);
    return entry.isValid() ? entry.toString() : item->text();
}

// Takes the mouse buttons' events in a list's empty space before the list sees them:
// there a press would clear the selection.
class EmptySpaceClicks : public QObject {
public:
    explicit EmptySpaceClicks(QListWidget *list) : QObject(list), list_(list) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            break;
        default:
            return QObject::eventFilter(watched, event);
        }
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        if (list_->itemAt(mouse->position().toPoint()))
            return QObject::eventFilter(watched, event);
        list_->setFocus(Qt::MouseFocusReason);
        if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
            const QList<QListWidgetItem *> selected = list_->selectedItems();
            if (!selected.isEmpty())
                emit list_->itemDoubleClicked(selected.first());
        }
        return true;
    }

private:
    QListWidget *list_;
};

} // namespace

void KeepSelectionBelowEntries(QListWidget *list)
{
    list->viewport()->installEventFilter(new EmptySpaceClicks(list));
}

void AddEntries(QListWidget *list, QStringList entries)
{
    if (entries.isEmpty())
        return;
    for (int row = 0; row < list->count(); ++row)
        entries.append(EntryOf(list->item(row)));
    SortEntries(entries);
    const QSignalBlocker quiet(list);
    list->clear();
    for (const QString &entry : entries) {
        auto *item = new QListWidgetItem(DisplayFileName(entry), list);
        item->setData(kEntryRole, entry);
    }
}

QString EntryAt(const QListWidget *list, int row)
{
    const QListWidgetItem *item = list->item(row);
    return item ? EntryOf(item) : QString();
}

int RowOfEntry(const QListWidget *list, const QString &entry)
{
    for (int row = 0; row < list->count(); ++row) {
        if (EntryOf(list->item(row)) == entry)
            return row;
    }
    return -1;
}

QString SelectedEntry(const QListWidget *list)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? QString() : EntryOf(selected.first());
}

int SelectedRow(const QListWidget *list)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    return selected.isEmpty() ? -1 : list->row(selected.first());
}

void SelectRow(QListWidget *list, int row)
{
    const QSignalBlocker quiet(list);
    if (row >= 0 && row < list->count())
        list->setCurrentRow(row);
    else
        list->clearSelection();
}

void FillBrowserLists(const QString &gameFolder, QListWidget *lstDemoFiles,
                      QListWidget *lstImageFiles, TImage *imgPreview, const QPixmap &logo)
{
    lstDemoFiles->clear();
    lstImageFiles->clear();
    EnterGameFolder(gameFolder);
    imgPreview->setPicture(logo);

    const BusyCursor busy;
    GameFolderFiles found;
    try {
        ScanGameFolder(gameFolder, found);
    } catch (...) {
        AddEntries(lstDemoFiles, found.demos);
        throw;
    }
    AddEntries(lstDemoFiles, found.demos);
    AddEntries(lstImageFiles, found.images);
}

namespace {

// Clears `list` and fills it again from `walk`; the entries found before a failure
// stay listed.
void Refill(const QString &gameFolder, QListWidget *list,
            const std::function<void(const QString &, QStringList &)> &walk)
{
    list->clear();
    EnterGameFolder(gameFolder);

    const BusyCursor busy;
    QStringList found;
    try {
        walk(gameFolder, found);
    } catch (...) {
        AddEntries(list, found);
        throw;
    }
    AddEntries(list, found);
}

} // namespace

void RefillDemoList(const QString &gameFolder, QListWidget *lstDemoFiles)
{
    Refill(gameFolder, lstDemoFiles, [](const QString &folder, QStringList &found) {
        ScanDemoFiles(folder, [&found](const QString &entry) { found.append(entry); });
    });
}

void RefillImageList(const QString &gameFolder, QListWidget *lstImageFiles)
{
    Refill(gameFolder, lstImageFiles, ScanScreenshots);
}

KeptScreenshot::KeptScreenshot()
{
    expiry_.setSingleShot(true);
    QObject::connect(&expiry_, &QTimer::timeout, [this] { Forget(); });
}

void KeptScreenshot::Keep(const QString &path, PackedDibPtr image, const QPixmap &bitmap)
{
    path_ = path;
    image_ = std::move(image);
    bitmap_ = bitmap;
    // The second click of a double click comes within this interval of the first; the
    // load itself happened before it starts.
    expiry_.start(QGuiApplication::styleHints()->mouseDoubleClickInterval());
}

bool KeptScreenshot::Take(const QString &path, PackedDibPtr &image, QPixmap &bitmap)
{
    if (!image_ || path != path_)
        return false;
    image = std::move(image_);
    bitmap = bitmap_;
    Forget();
    return true;
}

void KeptScreenshot::Forget()
{
    expiry_.stop();
    path_.clear();
    image_.reset();
    bitmap_ = QPixmap();
}

void ShowPreview(const QString &gameFolder, const QListWidget *lstImageFiles, TImage *imgPreview,
                 const QPixmap &logo, KeptScreenshot *keep)
{
    const QString entry = SelectedEntry(lstImageFiles);
    if (entry.isEmpty())
        return;
    const QString path = gameFolder + entry;
    PackedDibPtr image(LoadImageFile(FileNameBytes(path).constData(), kLoadInMemory));
    const QPixmap bitmap = ImageToBitmap(image.get());
    ShowPreviewOf(bitmap, imgPreview, logo);
    if (keep && !bitmap.isNull())
        keep->Keep(path, std::move(image), bitmap);
}

void ShowPreviewOf(const QPixmap &bitmap, TImage *imgPreview, const QPixmap &logo)
{
    if (bitmap.isNull()) {
        imgPreview->setPicture(logo);
        return;
    }
    imgPreview->setPicture(bitmap.scaled(kPreviewWidth, kPreviewHeight, Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation));
}

} // namespace kelbo
