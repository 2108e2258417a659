#pragma once
// Holds a top-level window at an outer height: frame and caption included.

#include <QObject>
#include <functional>

class QWidget;

namespace kelbo {

// The window manager reports the frame's size some time after the window is shown (late
// on a busy desktop) and may change it later. Whenever the window learns of its frame, by
// the move, resize, expose or state change that brings it, the client height is set again
// so that the outer height stays the one asked for.
class OuterHeight : public QObject {
public:
    // The height that the frame and caption add to the client area, as known now.
    using FrameProbe = std::function<int(const QWidget &)>;

    // Watches `window`, which also owns this object.
    explicit OuterHeight(QWidget *window);

    void Set(int height);
    // The outer height as the window has it now.
    int Get() const;

    // Replaces the window manager's answer (tests that play a window manager).
    void SetFrameProbe(FrameProbe probe) { frame_ = std::move(probe); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void Apply();

    QWidget *window_;
    FrameProbe frame_;
    int height_ = 0;
    bool watchingHandle_ = false;
};

} // namespace kelbo
