#pragma once
// Controls the forms share.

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

// Places a top-level window in the middle of the primary screen's working area,
// as a form does at its first showing.
void CentreOnScreen(QWidget *window);

} // namespace kelbo
