#pragma once
// Controls the forms share.

#include <QColor>
#include <QElapsedTimer>
#include <QKeySequence>
#include <QLabel>
#include <QMargins>
#include <QPixmap>
#include <QTimer>

#include <functional>
#include <optional>

class QShortcut;

namespace kelbo {

// A picture that sizes itself to its picture and can act as a button.
class TImage : public QLabel {
    Q_OBJECT
public:
    explicit TImage(QWidget *parent = nullptr);

    // Shows `picture` and takes its size.
    void SetPicture(const QPixmap &picture);
    QPixmap Picture() const { return picture_; }

    // Makes the picture act as a button for every user: a hand cursor, a place in the Tab
    // order with a focus mark (shown, as a button's, while the window is used from the
    // keyboard), Space and Enter as a click, and `name` for assistive
    // technology (a button named by its command). With `key` (Alt+E, ...) that key runs
    // the command while it is shown and enabled, and the tooltip names the key. Called
    // again when the command changes with its state; an empty `key` keeps the one given.
    void SetCommand(const QString &name, const QKeySequence &key = {});
    bool IsCommand() const { return command_; }
    QKeySequence CommandKey() const;
    // Runs the command as a click on it does.
    void Click();

    // The focus mark drawn over `picture` (a shape drawn on black): a ring in the window's
    // yellow along the shape's edge, with a black ring inside it that sets it off from the
    // shape. Transparent elsewhere.
    static QImage FocusMark(const QImage &picture);

signals:
    void clicked();
    void doubleClicked();

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    // The window is used from the keyboard: focus marks show until the pointer is used.
    void ShowFocusMarks();

    QPixmap picture_;
    QPixmap focusMark_; // made from picture_ when first needed
    QShortcut *key_ = nullptr;
    bool command_ = false;
    bool pressed_ = false; // the left button went down on this picture
};

// The yellow of the window's fields, which the focus mark of a picture command takes.
inline const QColor kFocusMarkColour{0xFF, 0xFF, 0x00};

// Gives `control` an access key that a label cannot carry without changing its text: the
// key moves the focus to the control and, for a button or a check box, clicks it, while
// the control is shown and enabled. The tooltip names the key after `name`.
void AddAccessKey(QWidget *control, const QKeySequence &key, const QString &name);

// The part of a screen a window is centred in: the working area (without the desktop's
// panels) or the whole screen.
enum class ScreenArea { Working, Whole };

// Places a top-level window, frame included, in the middle of that area of its screen, as
// a form does at its first showing. A window larger than the area starts at its top left.
void CentreOnScreen(QWidget *window, ScreenArea area = ScreenArea::Working);

// Moves a top-level window so that the top left of its frame, `frame` around the client
// area (the window manager's, or the one the window is expected to get before it is
// framed), is at `at`.
void MoveFrameTo(QWidget *window, QPoint at, QMargins frame);

// Places a top-level window at its showing (PlaceWindow) and keeps it there while the
// window manager settles: once the manager has framed the window it is placed again,
// frame counted, and again when the screen's work area changes, unless the user has
// moved it since. A window that is not on the screen a while after its showing (its
// request to be shown went astray while the manager was starting) is shown again.
class WindowPlacer : public QObject {
    Q_OBJECT
public:
    // `centre` gives the point the window centres on; without it, the work area's middle.
    explicit WindowPlacer(QWidget *window, std::function<std::optional<QPoint>()> centre = {});

    // At the window's first showing, from its showEvent.
    void Shown();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool Framed() const;
    void Place();
    void Settle();
    void WorkAreaChanged();
    void CheckShown();

    QWidget *window_;
    std::function<std::optional<QPoint>()> centre_;
    std::optional<QPoint> placedAt_; // the frame's top left, as last placed
    bool placedFramed_ = false;      // placed since the manager framed the window
    QElapsedTimer settling_;         // since that placement
    int replaced_ = 0;               // placements since, undoing the manager's moves
    QTimer shownCheck_;
    int checks_ = 0; // since the showing
    int unseen_ = 0; // checks in a row that found the window off the screen
    bool watching_ = false;
};

// How wide a window must be for the window manager to show its whole caption: the
// caption in a title bar's bold font, beside the frame's icon and its minimise,
// maximise and close buttons.
int CaptionRoom(const QString &caption);

// Keeps a dialog at least as wide as its caption needs (CaptionRoom). Message boxes
// size themselves and need WidenForCaption (messages.h) instead.
void FitCaption(QWidget *window);

// Gives a form its background colour, which the form paints itself (black, the colour of
// the program's forms, unless another is given).
void FillFormBackground(QWidget *form, const QColor &colour = Qt::black);

} // namespace kelbo
