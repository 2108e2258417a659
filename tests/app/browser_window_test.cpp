// The browser panel in a real window system: what the keyboard, the window manager and
// the pointer do to the Convert All dialog, sent through the X server as a user's are.

#include "browser/convertall.h"
#include "browser/panel.h"
#include "tests/app/panel_fixture.h"

#include <QGuiApplication>
#include <QProcess>
#include <QProgressDialog>
#include <QPushButton>
#include <QScreen>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using namespace kelbo::test;

using BrowserOnDesktopTest = BrowserPanelTest;

// Runs xdotool, which sends keys and clicks through the X server, and waits for it.
bool XDoTool(const QStringList &arguments)
{
    return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
}

QStringList ClickAt(const QPoint &global)
{
    return {QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
            QStringLiteral("click"), QStringLiteral("1")};
}

// A click on a control of a window the test has just moved: xdotool places the pointer
// from where the X server has the window at that moment, where Qt's own idea of it may
// still be the place asked for and not yet the place the window manager gave.
QStringList ClickOn(QWidget *control)
{
    QWidget *window = control->window();
    const QPoint at = control->mapTo(window, control->rect().center());
    return {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::number(window->winId()),
            QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")};
}

// Escape, the window manager's close (Alt+F4 in openbox) and Cancel on the progress
// dialog only ask the batch to stop after the file at hand: while the worker still holds
// that file (held here on a latch) the dialog stays, and with it the block on the
// window, so a click on a screenshot neither selects it nor loads a picture beside the
// worker.
TEST_F(BrowserOnDesktopTest, ConvertAllDialogStaysModalUntilTheWorkerHasEnded)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("version")}), 0)
        << "xdotool is missing (scripts/setup.sh installs it)";
    const QString shots = game_ + QStringLiteral("/baseEF/screenshots/");
    WriteBytes(shots + QStringLiteral("shot0009.tga"), TgaBytes(64, 48, 0x10, 0x80, 0x10));
    OpenPanel();
    QListWidget *images = frmMain->lstImageFiles;
    const QString selected = QStringLiteral("/baseEF/screenshots/damaged.tga");
    const QString clicked = QStringLiteral("/baseEF/screenshots/shot0009.tga");
    const QList<kelbo::BatchFile> files = {
        {shots + QStringLiteral("shot0001.tga"), shots + QStringLiteral("shot0001.jpg")},
        {shots + QStringLiteral("shot0009.tga"), shots + QStringLiteral("shot0009.jpg")},
    };

    struct Case {
        const char *Name;
        std::function<QStringList(QProgressDialog *)> Stop; // xdotool's arguments
    };
    const Case cases[] = {
        {"Escape", [](QProgressDialog *) { return QStringList{QStringLiteral("key"), QStringLiteral("Escape")}; }},
        {"window manager's close", [](QProgressDialog *) { return QStringList{QStringLiteral("key"), QStringLiteral("alt+F4")}; }},
        {"Cancel", [](QProgressDialog *dialog) {
             auto *cancel = dialog->findChild<QPushButton *>();
             return cancel ? ClickOn(cancel) : QStringList{};
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        kelbo::SelectRow(images, kelbo::RowOfEntry(images, selected));
        std::atomic_bool atFirstFile = false;
        std::atomic_bool released = false;
        bool acted = false;
        bool stayedModal = false;
        QString selectedAfterClick;

        // Once the worker holds the first file and the dialog has the focus: stop, click
        // a screenshot, then let the worker go on.
        QTimer watcher;
        QObject::connect(&watcher, &QTimer::timeout, [&] {
            auto *dialog = qobject_cast<QProgressDialog *>(QApplication::activeModalWidget());
            if (acted || !dialog || !atFirstFile || !dialog->isActiveWindow())
                return;
            acted = true;
            // Out of the way of the entry the click aims at.
            dialog->move(dialog->screen()->availableGeometry().bottomRight() - QPoint(dialog->frameGeometry().width(),
                                                                                      dialog->frameGeometry().height()));
            QTest::qWait(200);
            EXPECT_TRUE(XDoTool(c.Stop(dialog)));
            // Under load the X server may take a while to hand the stop over.
            EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->labelText().startsWith(QStringLiteral("Stopping")); }, 5000))
                << "the stop did not reach the dialog";
            stayedModal = dialog->isVisible() && QApplication::activeModalWidget() == dialog;
            const QList<QListWidgetItem *> target = images->findItems(clicked, Qt::MatchExactly);
            if (!target.isEmpty()) {
                const QPoint at = images->viewport()->mapToGlobal(images->visualItemRect(target.first()).center());
                EXPECT_FALSE(dialog->frameGeometry().contains(at));
                EXPECT_TRUE(XDoTool(ClickAt(at)));
                QTest::qWait(300);
            }
            selectedAfterClick = kelbo::SelectedEntry(images);
            released = true;
        });
        watcher.start(10);

        const kelbo::BatchResult result = kelbo::RunBatchWithProgress(
            frmMain, files, [&](const std::atomic_bool &cancel, const std::function<void(int)> &starting) {
                return kelbo::ConvertBatch(files, 80, cancel, [&](int k) {
                    starting(k);
                    if (k != 0)
                        return;
                    atFirstFile = true;
                    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
                    while (!released && std::chrono::steady_clock::now() < deadline)
                        std::this_thread::sleep_for(std::chrono::milliseconds(5));
                });
            });
        watcher.stop();

        EXPECT_TRUE(acted);
        EXPECT_TRUE(stayedModal) << "the dialog let the window go while the worker converted";
        EXPECT_EQ(selectedAfterClick.toStdString(), selected.toStdString()) << "a click reached the list under the dialog";
        EXPECT_EQ(result.converted, 1) << "the file at hand is finished";
        EXPECT_EQ(result.notConverted, 1);
        EXPECT_TRUE(QFile::exists(files[0].jpg));
        EXPECT_FALSE(QFile::exists(files[1].jpg));
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is gone once the worker has ended";
        QFile::remove(files[0].jpg);
    }
}

} // namespace
