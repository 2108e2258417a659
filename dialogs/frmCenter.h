#pragma once
// The centring form, TfrmCenterTest: an empty form that is never shown; its maximised
// size tells where the screen's working area has its centre.

#include <QRect>
#include <QWidget>

class TfrmCenterTest : public QWidget {
    Q_OBJECT
public:
    explicit TfrmCenterTest(QWidget *parent = nullptr);
    // Width and height of a maximised window.
    int MaximisedWidth() const;
    int MaximisedHeight() const;
    // Where a maximised window lies: the primary screen's working area.
    QRect MaximisedGeometry() const;
};

extern TfrmCenterTest *frmCenterTest;
