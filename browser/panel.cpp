/*
 * Fills and refreshes the browser panel's list boxes from the folder walks, and drives the
 * screenshot preview. Each item shows a display name and keeps the raw entry under kEntryRole, so
 * lookup, selection and refresh compare entries rather than shown text. The fill functions enter
 * the game folder first, then walk under a busy cursor; if the walk throws, they list what was
 * found before rethrowing. PreviewFollower tracks presses and selection changes so that one click
 * previews once. KeptScreenshot hands the last preview's loaded image to a double click that
 * follows within the system's double-click interval.
 */
#include "browser/panel.h"

#include "base/filename.h"
#include "browser/scan.h"
#include "dialogs/widgets.h"
#include "imaging/imagekit.h"
#include "imaging/screenimage.h"

#include <QApplication>
#include <QGuiApplication>
#include <QStyleHints>
#include <QListWidget>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSignalBlocker>

#include <functional>

namespace kelbo {

namespace {

// The window does not respond while the walks run; the cursor says so.
class BusyCursor {
public:
    // Override cursors stack, so the destructor removes exactly the one set here, even when an
    // exception passes through.
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
    // A copy would restore the cursor a second time.
    BusyCursor(const BusyCursor &) = delete;
    BusyCursor &operator=(const BusyCursor &) = delete;
};

// Where an item keeps its entry with every byte of the file's name; its text is the
// name as shown.
constexpr int kEntryRole = Qt::UserRole;

QString EntryOf(const QListWidgetItem *item)
{
    const QVariant entry = item->data(kEntryRole);
    // An item without the role falls back to its shown text.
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
        // Only the three button events are handled; moves, wheel events and the rest pass on.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
            break;
        default:
            return QObject::eventFilter(watched, event);
        }
        const auto *mouse = static_cast<const QMouseEvent *>(event);
        // Over an item, the list handles the event itself.
        if (list_->itemAt(mouse->position().toPoint()))
            return QObject::eventFilter(watched, event);
        // The list still takes focus as a press would give it, although the event is swallowed.
        list_->setFocus(Qt::MouseFocusReason);
        // A left double click in empty space acts as one on the first selected item.
        if (event->type() == QEvent::MouseButtonDblClick && mouse->button() == Qt::LeftButton) {
            const QList<QListWidgetItem *> selected = list_->selectedItems();
            if (!selected.isEmpty())
                emit list_->itemDoubleClicked(selected.first());
        }
        // Returning true swallows the event, so the list never sees a press in empty space and
        // keeps its selection.
        return true;
    }

private:
    QListWidget *list_;
};

} // namespace

void KeepSelectionBelowEntries(QListWidget *list)
{
    // The viewport receives the list's mouse events. The filter is parented to the list, so it is
    // deleted with it.
    list->viewport()->installEventFilter(new EmptySpaceClicks(list));
}

void AddEntries(QListWidget *list, QStringList entries)
{
    if (entries.isEmpty())
        return;
    // The existing items' entries join the new ones, so the whole list is sorted and rebuilt
    // together.
    for (int row = 0; row < list->count(); ++row)
        entries.append(EntryOf(list->item(row)));
    SortEntries(entries);
    // Blocking signals keeps the clear and the refill from running selection handlers.
    const QSignalBlocker quiet(list);
    list->clear();
    for (const QString &entry : entries) {
        auto *item = new QListWidgetItem(DisplayFileName(entry), list);
        item->setData(kEntryRole, entry);
    }
}

QStringList ListedEntries(const QListWidget *list)
{
    QStringList entries;
    entries.reserve(list->count());
    for (int row = 0; row < list->count(); ++row)
        entries.append(EntryOf(list->item(row)));
    return entries;
}

bool ReplaceEntries(QListWidget *list, QStringList entries)
{
    SortEntries(entries);
    // Both sides are in sort order, so an unchanged listing returns before any item is touched.
    if (entries == ListedEntries(list))
        return true;
    const QString selected = SelectedEntry(list);
    // The item at the viewport's top-left corner is the first one visible.
    const QListWidgetItem *topItem = list->itemAt(QPoint(0, 0));
    const QString top = topItem ? EntryOf(topItem) : QString();
    // The scroll positions are saved for when the top entry is gone after the rebuild.
    const int vertical = list->verticalScrollBar()->value();
    const int horizontal = list->horizontalScrollBar()->value();
    {
        const QSignalBlocker quiet(list);
        list->clear();
        for (const QString &entry : entries) {
            auto *item = new QListWidgetItem(DisplayFileName(entry), list);
            item->setData(kEntryRole, entry);
        }
    }
    // The old selection is looked up by entry in the rebuilt list; -1 clears the selection.
    const int selectedRow = selected.isEmpty() ? -1 : RowOfEntry(list, selected);
    SelectRow(list, selectedRow);
    // The old top entry goes back to the top if it is still listed; otherwise the old vertical
    // position is restored as a number.
    if (const int topRow = top.isEmpty() ? -1 : RowOfEntry(list, top); topRow >= 0)
        list->scrollToItem(list->item(topRow), QAbstractItemView::PositionAtTop);
    else
        list->verticalScrollBar()->setValue(vertical);
    list->horizontalScrollBar()->setValue(horizontal);
    // Returns false only when something was selected and is no longer listed.
    return selected.isEmpty() || selectedRow >= 0;
}

QString EntryAt(const QListWidget *list, int row)
{
    const QListWidgetItem *item = list->item(row);
    return item ? EntryOf(item) : QString();
}

int RowOfEntry(const QListWidget *list, const QString &entry)
{
    for (int row = 0; row < list->count(); ++row) {
        // A linear search; the first match wins.
        if (EntryOf(list->item(row)) == entry)
            return row;
    }
    return -1;
}

QString SelectedEntry(const QListWidget *list)
{
    const QList<QListWidgetItem *> selected = list->selectedItems();
    // Only the first selected item is used.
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
    // setCurrentRow also selects the row, and the blocker keeps handlers from running.
    if (row >= 0 && row < list->count())
        list->setCurrentRow(row);
    else
        list->clearSelection();
}

namespace {

// A hidden list keeps its place through a clear; filled anew, it starts at its top.
void StartAtTop(QListWidget *list)
{
    // Scrolling to the top resets only the vertical position, so the horizontal bar is reset
    // separately.
    list->scrollToTop();
    list->horizontalScrollBar()->setValue(0);
}

} // namespace

void FillBrowserLists(const QString &gameFolder, QListWidget *lstDemoFiles,
                      QListWidget *lstImageFiles, TImage *imgPreview, const QPixmap &logo,
                      QStringList *folders)
{
    // folders is cleared first, so a failure at EnterGameFolder leaves it empty.
    if (folders)
        folders->clear();
    lstDemoFiles->clear();
    lstImageFiles->clear();
    // This may throw while both lists are already empty and the preview still shows its old
    // picture.
    EnterGameFolder(gameFolder);
    imgPreview->SetPicture(logo);

    const BusyCursor busy;
    GameFolderFiles found;
    // ScanGameFolder fills found.demos before rethrowing and leaves found.images empty, so after a
    // failure only demos are listed.
    try {
        ScanGameFolder(gameFolder, found);
    } catch (...) {
        AddEntries(lstDemoFiles, found.demos);
        StartAtTop(lstDemoFiles);
        if (folders)
            *folders = found.folders;
        // The same exception goes on to the caller.
        throw;
    }
    AddEntries(lstDemoFiles, found.demos);
    AddEntries(lstImageFiles, found.images);
    StartAtTop(lstDemoFiles);
    StartAtTop(lstImageFiles);
    if (folders)
        *folders = found.folders;
}

namespace {

// Clears `list` and fills it again from `walk`; the entries found before a failure
// stay listed.
void Refill(const QString &gameFolder, QListWidget *list,
            const std::function<void(const QString &, QStringList &)> &walk)
{
    list->clear();
    // This may throw with the list already cleared.
    EnterGameFolder(gameFolder);

    const BusyCursor busy;
    QStringList found;
    try {
        // walk appends to found as it goes, so after a failure found holds what came before it.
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
        // ScanDemoFiles reports each entry through a sink, and this lambda collects them into
        // found.
        ScanDemoFiles(folder, [&found](const QString &entry) { found.append(entry); });
    });
}

void RefillImageList(const QString &gameFolder, QListWidget *lstImageFiles)
{
    // ScanScreenshots already has the signature that walk expects.
    Refill(gameFolder, lstImageFiles, ScanScreenshots);
}

KeptScreenshot::KeptScreenshot()
{
    expiry_.setSingleShot(true);
    // The timer is a member, so this connection ends with the object.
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
    // Returns false if nothing is kept or the path differs; the test checks the image, so a path
    // whose image was already taken also gives false.
    if (!image_ || path != path_)
        return false;
    // The image is moved out and the bitmap copied; Forget then clears what was kept.
    image = std::move(image_);
    bitmap = bitmap_;
    Forget();
    return true;
}

void KeptScreenshot::Forget()
{
    // Stopping the timer means no later timeout fires for this keep.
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
    // The walk builds entries as relative + separator + name, so each entry begins with a
    // separator and joins the folder directly.
    const QString path = gameFolder + entry;
    // The loader gets the file name's raw bytes.
    PackedDibPtr image(LoadImageFile(FileNameBytes(path).constData(), kLoadInMemory));
    const QPixmap bitmap = ImageToBitmap(image.get());
    ShowPreviewOf(bitmap, imgPreview, logo);
    // A null bitmap makes ShowPreviewOf show the logo, and nothing is kept.
    if (keep && !bitmap.isNull())
        keep->Keep(path, std::move(image), bitmap);
}

PreviewFollower::PreviewFollower(QListWidget *list, std::function<void()> preview)
    : QObject(list), list_(list), preview_(std::move(preview))
{
    // The viewport receives the list's mouse events, so eventFilter sees each press before the
    // list changes the selection.
    list->viewport()->installEventFilter(this);
    // The selection, not the current entry: a press makes its entry current before it
    // selects it, so the current entry's signal comes while the old one is still selected.
    connect(list, &QListWidget::itemSelectionChanged, this, [this] { SelectionChanged(); });
    connect(list, &QListWidget::itemClicked, this, [this] { Clicked(); });
}

bool PreviewFollower::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick) {
        // Each press starts a new click, including the second press of a double click.
        pressed_ = true;
        previewedByPress_ = false;
    } else if (event->type() == QEvent::MouseButtonRelease) {
        // The flag stays set while another button is still held.
        pressed_ = QGuiApplication::mouseButtons() != Qt::NoButton;
    }
    return QObject::eventFilter(watched, event);
}

void PreviewFollower::SelectionChanged()
{
    // A selection that became empty does not clear the preview.
    if (SelectedEntry(list_).isEmpty())
        return;
    // Marks a selection made by a press, so the click that ends the press does not load the file
    // again. A keyboard move leaves the flag false.
    previewedByPress_ = pressed_;
    preview_();
}

void PreviewFollower::Clicked()
{
    // The press already previewed this selection; the flag is used only once.
    if (previewedByPress_) {
        previewedByPress_ = false;
        return;
    }
    preview_();
}

void ShowPreviewOf(const QPixmap &bitmap, TImage *imgPreview, const QPixmap &logo)
{
    if (bitmap.isNull()) {
        imgPreview->SetPicture(logo);
        return;
    }
    // IgnoreAspectRatio stretches the picture to kPreviewWidth by kPreviewHeight whatever its
    // shape.
    imgPreview->SetPicture(bitmap.scaled(kPreviewWidth, kPreviewHeight, Qt::IgnoreAspectRatio,
                                         Qt::SmoothTransformation));
}

} // namespace kelbo
