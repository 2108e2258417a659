#pragma once
// The lists of the browser panel: filling them from the walks and the preview of the
// selected screenshot. The main window's handlers call these with its controls.

#include "imaging/imagekit.h"

#include <QPixmap>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>

class QListWidget;

namespace kelbo {

class TImage;

// The preview box: whatever it shows is stretched to exactly this size.
constexpr int kPreviewWidth = 97;
constexpr int kPreviewHeight = 72;

// Adds entries to a list box, keeping the whole list in the list boxes' order
// (alphabetical ignoring case). Each item shows its entry as DisplayFileName does
// and keeps the entry itself, with every byte of the file's name.
void AddEntries(QListWidget *list, QStringList entries);

// Puts `entries` in place of the list's, as a refresh while the list is shown does: the
// selected entry stays selected and the entry at the top of the view stays at the top,
// as long as they are still listed, without running the list's handlers. A list that
// already holds exactly these entries is left alone. Returns false when the entry that
// was selected is gone.
bool ReplaceEntries(QListWidget *list, QStringList entries);
// Every entry of the list, in its order.
QStringList ListedEntries(const QListWidget *list);

// The entry at `row`, or an empty text outside the list.
QString EntryAt(const QListWidget *list, int row);
// The row of `entry`, or -1 when the list does not hold it.
int RowOfEntry(const QListWidget *list, const QString &entry);
// The selected entry of a list box, or an empty text when none is selected.
QString SelectedEntry(const QListWidget *list);
// Its row, or -1.
int SelectedRow(const QListWidget *list);

// A click (of any button) in a list's empty space below its entries keeps the
// selection, and a double click there acts on the selected entry as a double click
// on the entry does (the list's itemDoubleClicked runs for it); with nothing
// selected it does nothing.
void KeepSelectionBelowEntries(QListWidget *list);

// Selects the entry at `row` without running the list's click handlers; a row
// outside the list selects nothing.
void SelectRow(QListWidget *list, int row);

// What opening the panel does after the layout has switched: clears both lists,
// enters the game folder (on failure the preview keeps its picture and no walk
// runs), shows `logo` in the preview, then lists demos and screenshots under a busy
// cursor. A folder that cannot be entered ends it with EInOutError; the demos found
// before it stay listed.
// `folders`, when given, receives the folders the walk read (see GameFolderFiles), also
// when it fails.
void FillBrowserLists(const QString &gameFolder, QListWidget *lstDemoFiles,
                      QListWidget *lstImageFiles, TImage *imgPreview, const QPixmap &logo,
                      QStringList *folders = nullptr);

// Lists the demos again (after a rename or a move to the trash): clears the list,
// enters the game folder and walks it. Throws EInOutError as above.
void RefillDemoList(const QString &gameFolder, QListWidget *lstDemoFiles);

// Lists the screenshots again after a conversion: clears the list, enters the game
// folder and walks it for TGA and then JPEG files. Throws EInOutError as above.
void RefillImageList(const QString &gameFolder, QListWidget *lstImageFiles);

// The screenshot the preview loaded last, with its picture for the screen, kept only
// for as long as a double click can follow the click that loaded it: the viewer that
// double click opens takes it instead of loading the file again.
class KeptScreenshot {
public:
    KeptScreenshot();

    // Keeps the loaded `image` of `path` and its `bitmap`, in place of what was kept.
    void Keep(const QString &path, PackedDibPtr image, const QPixmap &bitmap);
    // Hands over what is kept of `path` and forgets it; false, with nothing moved, when
    // nothing of that file is kept.
    bool Take(const QString &path, PackedDibPtr &image, QPixmap &bitmap);

private:
    void Forget();

    QString path_;
    PackedDibPtr image_;
    QPixmap bitmap_;
    QTimer expiry_;
};

// The click on a screenshot: loads the selected file and shows it stretched to the
// preview box; when it cannot be shown, shows `logo` instead, without a message.
// Nothing happens when no entry is selected. A picture that shows is left in `keep`,
// when given, for the viewer.
void ShowPreview(const QString &gameFolder, const QListWidget *lstImageFiles, TImage *imgPreview,
                 const QPixmap &logo, KeptScreenshot *keep = nullptr);
// Keeps the preview on the selected screenshot however the selection moves: a click, a
// press dragged from one entry to another, the arrow keys, Home, End, typing a name.
// `preview` shows the selected entry (ShowPreview). A click on the selected entry loads
// it again, as every click does, unless the press of that same click has just loaded it
// by selecting it.
class PreviewFollower : public QObject {
public:
    PreviewFollower(QListWidget *list, std::function<void()> preview);

    // A click on an entry, or the right press that opens the list's menu.
    void Clicked();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void SelectionChanged();

    QListWidget *list_;
    std::function<void()> preview_;
    bool pressed_ = false;          // a mouse button is down on the list
    bool previewedByPress_ = false; // and the selection it made has been previewed
};

// The preview of a screenshot already made into `bitmap` (null when it cannot be shown),
// so that the viewer's load serves the preview too.
void ShowPreviewOf(const QPixmap &bitmap, TImage *imgPreview, const QPixmap &logo);

} // namespace kelbo
