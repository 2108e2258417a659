#pragma once
// Controls the forms share.

#include <QColor>
#include <QLabel>
#include <QPixmap>

namespace kelbo {

// A picture that sizes itself to its picture and can act as a button.
class TImage : public QLabel {
    Q_OBJECT
public:
    explicit TImage(QWidget *parent = nullptr);

    // Shows `picture` and takes its size.
    void setPicture(const QPixmap &picture);
    QPixmap picture() const { return picture_; }

    // A hand cursor for pictures that act as buttons.
    void setHandCursor(bool on);

signals:
    void clicked();
    void doubleClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    QPixmap picture_;
    bool pressed_ = false; // the left button went down on this picture
};

// The part of a screen a window is centred in: the working area (without the desktop's
// panels) or the whole screen.
enum class ScreenArea { Working, Whole };

// Places a top-level window, frame included, in the middle of that area of its screen, as
// a form does at its first showing. A window larger than the area starts at its top left.
void CentreOnScreen(QWidget *window, ScreenArea area = ScreenArea::Working);

// Gives a form its background colour, which the form paints itself (black, the colour of
// the program's forms, unless another is given).
void FillFormBackground(QWidget *form, const QColor &colour = Qt::black);

} // namespace kelbo
