#pragma once
// Answers modal boxes, dialogs and context menus the way a user would: waits until a
// modal widget (or a menu) is active, then presses one of its buttons (found by its
// text, ampersands ignored) or chooses one of its commands.

#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QString>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace kelbo::test {

// What a test saw of the modal widget it answered.
struct ModalSeen {
    bool shown = false;
    QString title;
    QString text; // QMessageBox text, empty for other dialogs
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QStringList buttons;
    QString defaultButton;
};

inline QString PlainText(QString s) { return s.remove(QLatin1Char('&')); }

// Looks every 10 ms for the widget `find` gives; the first time one is visible, calls
// `answer` with it once. Gives up after `timeoutMs` without one.
template <typename Find>
void AnswerNext(Find find, int timeoutMs, std::function<void(QWidget *)> answer)
{
    auto timer = new QTimer(qApp);
    auto clock = std::make_shared<QElapsedTimer>();
    clock->start();
    QObject::connect(timer, &QTimer::timeout, timer, [=]() {
        QWidget *w = find();
        if (!w || !w->isVisible()) {
            if (clock->elapsed() > timeoutMs)
                timer->deleteLater();
            return;
        }
        timer->stop();
        timer->deleteLater();
        answer(w);
    });
    timer->start(10);
}

// Arms a watcher that answers the next modal widget by pressing the button whose
// text is `button` ("OK", "Yes", ...). With an empty `button` it calls `act` with the
// widget instead, which must close it. The watcher gives up after `timeoutMs`.
class ModalAnswer {
public:
    explicit ModalAnswer(QString button, std::function<void(QWidget *)> act = {},
                         int timeoutMs = 5000)
        : seen_(std::make_shared<ModalSeen>())
    {
        auto seen = seen_;
        AnswerNext([] { return QApplication::activeModalWidget(); }, timeoutMs, [=](QWidget *w) {
            seen->shown = true;
            seen->title = w->windowTitle();
            if (auto box = qobject_cast<QMessageBox *>(w)) {
                seen->text = box->text();
                seen->icon = box->icon();
                for (auto *b : box->buttons())
                    seen->buttons << PlainText(b->text());
                if (box->defaultButton())
                    seen->defaultButton = PlainText(box->defaultButton()->text());
            }
            if (!button.isEmpty()) {
                for (auto *b : w->findChildren<QAbstractButton *>()) {
                    if (PlainText(b->text()) == button && b->isVisible()) {
                        b->click();
                        return;
                    }
                }
                w->close(); // no such button: close it so the test does not hang
            } else if (act) {
                act(w);
            }
        });
    }

    const ModalSeen &Seen() const { return *seen_; }

private:
    std::shared_ptr<ModalSeen> seen_;
};

// Answers every modal widget that opens while it lives, one after another: `act` is
// called once for each and must close it.
class ModalScript {
public:
    explicit ModalScript(std::function<void(QWidget *)> act) : timer_(std::make_unique<QTimer>())
    {
        QObject::connect(timer_.get(), &QTimer::timeout, [this, act = std::move(act)] {
            QWidget *w = QApplication::activeModalWidget();
            if (!w || !w->isVisible() || busy_)
                return;
            busy_ = true;
            act(w);
            busy_ = false;
        });
        timer_->start(10);
    }

private:
    std::unique_ptr<QTimer> timer_;
    bool busy_ = false;
};

// What a test saw of the context menu it answered.
struct MenuSeen {
    bool shown = false;
    QStringList enabled;
    QStringList disabled;
};

// Chooses `command` from the next context menu that opens and records what it
// offered. A command that is missing or disabled closes the menu unchosen.
class MenuChoice {
public:
    explicit MenuChoice(QString command, int timeoutMs = 5000) : seen_(std::make_shared<MenuSeen>())
    {
        auto seen = seen_;
        const auto activeMenu = [] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); };
        AnswerNext(activeMenu, timeoutMs, [=](QWidget *shown) {
            auto *menu = static_cast<QMenu *>(shown);
            seen->shown = true;
            QAction *chosen = nullptr;
            for (QAction *action : menu->actions()) {
                if (action->isSeparator())
                    continue;
                (action->isEnabled() ? seen->enabled : seen->disabled) << action->text();
                if (action->text() == command && action->isEnabled())
                    chosen = action;
            }
            if (chosen)
                QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(chosen).center());
            else
                menu->close();
        });
    }

    const MenuSeen &Seen() const { return *seen_; }

private:
    std::shared_ptr<MenuSeen> seen_;
};

} // namespace kelbo::test
