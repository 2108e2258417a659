// The ways out the main window must leave the user after something failed or was refused,
// in a real window system: the settings stay editable and the browser panel closable.

#include "tests/app/main_fixture.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScopeGuard>
#include <QScreen>

#include <cstdio>
#include <functional>

namespace {

using namespace kelbo::test;

using MainWindowWayOutTest = MainWindowTest;

// Clears the key field and types `key` into it, as a user does.
void TypeKey(const QString &key)
{
    frmMain->txtBoundKey->setFocus();
    QTest::keyClick(frmMain->txtBoundKey, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(frmMain->txtBoundKey, Qt::Key_Backspace);
    QTest::keyClicks(frmMain->txtBoundKey, key);
}

TEST_F(MainWindowWayOutTest, EnableOnStartWithoutAKeyWarnsOnceAndLeavesTheSettingsEditable)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    struct Case {
        const char *name;
        const char *key;
    };
    // The key was cleared after "Enable on program start" was ticked; the box stays ticked.
    static const Case cases[] = {
        {"empty", ""},
        {"spaces", "   "},
        {"a tab", "\t"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(Script());
        WriteSettings(game_, QString::fromLatin1(c.key), true);
        QStringList boxes;
        {
            ModalScript answer([&](QWidget *w) {
                auto *box = qobject_cast<QMessageBox *>(w);
                boxes << w->windowTitle() + QStringLiteral(": ") + (box ? box->text() : QString());
                w->close();
            });
            Start();
            QTest::qWait(300); // a second box would open in here
        }
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Warning: Recording was not enabled on program start.\n\n"
                                                    "No key for recording is entered. Enter the key you "
                                                    "bound in the game.")});
        EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Enable"));
        EXPECT_FALSE(frmMain->tmrTimer1->isActive());
        EXPECT_TRUE(frmMain->grpMain->isEnabled());

        // The key can be typed, and the box shows and can be unticked.
        TypeKey(QStringLiteral("F12"));
        EXPECT_EQ(frmMain->txtBoundKey->text(), QStringLiteral("F12"));
        EXPECT_TRUE(frmMain->imgRun->isVisible());
        EXPECT_EQ(frmMain->imgRun->Picture().toImage(), frmMain->imgEnable->Picture().toImage());
        ASSERT_TRUE(frmMain->cbEnableOnStart->isVisible());
        EXPECT_TRUE(frmMain->cbEnableOnStart->isChecked());
        QTest::mouseClick(frmMain->cbEnableOnStart, Qt::LeftButton, {},
                          QPoint(8, frmMain->cbEnableOnStart->height() / 2));
        EXPECT_FALSE(frmMain->cbEnableOnStart->isChecked());

        forms_.reset();
        const kelbo::SettingsRecord saved = ReadSettings();
        EXPECT_EQ(saved.EnableOnStart, 0);
        EXPECT_EQ(kelbo::ShortStringText(saved.BoundKey), QStringLiteral("F12"));
        EXPECT_EQ(ReadBytes(Script()), kIdleScript) << "no script without a key was ever written";
    }
}

TEST_F(MainWindowWayOutTest, DisableAfterTheGameFolderWentReportsAndUnlocksTheSettings)
{
    const QString other = temp_.filePath(QStringLiteral("EF2"));
    MakeFolder(other + QStringLiteral("/baseEF"));
    WriteBytes(other + QStringLiteral("/stvoyHM.exe"), "");
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    frmMain->tmrTimer1->setInterval(20);
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadBytes(Script()).contains("\r\nrecord "); }));

    // The disk that holds the game is unmounted while recording.
    const QString unmounted = temp_.filePath(QStringLiteral("EF-unmounted"));
    ASSERT_TRUE(QDir().rename(game_, unmounted));
    // Should the test stop early, the disk comes back, or program end would wait on its box.
    const auto remount = qScopeGuard([&] {
        if (!QFileInfo::exists(game_))
            QDir().rename(unmounted, game_);
    });
    {
        ModalAnswer box(QStringLiteral("OK"));
        QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
        ASSERT_TRUE(box.Seen().shown);
        EXPECT_EQ(box.Seen().title, QStringLiteral("Kelbo Demo Recorder"));
        EXPECT_EQ(box.Seen().text, QStringLiteral("Invalid filename.\n") + Script() +
                                       QStringLiteral("\nThe game folder ") + game_ +
                                       QStringLiteral(" is not there any more: reconnect its disk, or choose the "
                                                      "game folder again."));
    }
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Enable"));
    EXPECT_EQ(frmMain->imgRun->Picture().toImage(), frmMain->imgEnable->Picture().toImage());
    EXPECT_FALSE(frmMain->tmrTimer1->isActive());
    EXPECT_TRUE(frmMain->grpMain->isEnabled());

    // Another folder can be chosen, and recording goes on there.
    {
        ModalAnswer dialog = ChooseFolderWith(other, QStringLiteral("OK"));
        QTest::mouseClick(frmMain->Image3, Qt::LeftButton);
        ASSERT_TRUE(dialog.Seen().shown);
    }
    EXPECT_EQ(frmMain->txtSTVloc->text(), other);
    ASSERT_TRUE(frmMain->imgRun->isVisible());
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    const QString otherScript = other + QStringLiteral("/baseEF/kelbo.cfg");
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadBytes(otherScript).contains("\r\nrecord "); }));
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    EXPECT_EQ(ReadBytes(otherScript), kIdleScript);
    forms_.reset();
    EXPECT_FALSE(QFileInfo::exists(game_)) << "nothing was made where the folder was";
}

// What a box shows, grabbed from the screen: the text of its label, and whether all of
// that text lies inside the box and the box on the screen.
struct ShownBox {
    QString text;
    bool whole = false;
};

ShownBox Grab(QWidget *box)
{
    ShownBox shown;
    auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    if (!label)
        return shown;
    shown.text = label->text();
    // Drawn, so the sizes are the ones on the screen.
    static_cast<void>(QTest::qWaitFor([box] { return !box->grab().isNull(); })); // the sizes below tell if not
    const QRect inBox(label->mapTo(box, QPoint()), label->size());
    const QSize needed = label->heightForWidth(label->width()) > 0
                             ? QSize(label->width(), label->heightForWidth(label->width()))
                             : label->sizeHint();
    shown.whole = box->rect().contains(inBox) && needed.height() <= label->height() &&
                  box->screen()->geometry().contains(box->frameGeometry());
    return shown;
}

// Disable meets a script it cannot write: the box says which file and what to do about it,
// on lines below the message it always had, and shows them whole.
TEST_F(MainWindowWayOutTest, DisableSaysWhichFileFailedAndWhatToDo)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    struct Case {
        const char *Name;
        bool NeedsPermissions;
        std::function<void()> Break;
        std::function<void()> Mend;
        QString Text;
    };
    const QString data = game_ + QStringLiteral("/baseEF");
    const Case cases[] = {
        {"the script became a folder", false,
         [&] { ASSERT_TRUE(QFile::remove(Script())); MakeFolder(Script()); },
         [&] { QDir(Script()).removeRecursively(); },
         QStringLiteral("File access denied.\n") + Script() +
             QStringLiteral("\nThis is a folder, not a file: rename or remove the folder.")},
        {"a read-only game folder and script", true,
         [&] { SetMode(Script(), 0444); SetMode(data, 0555); },
         [&] { SetMode(data, 0755); SetMode(Script(), 0644); },
         QStringLiteral("File access denied.\n") + Script() +
             QStringLiteral("\nThis file is read-only: allow writing to it.")},
    };
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    frmMain->tmrTimer1->setInterval(20);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        if (c.NeedsPermissions && !PermissionsEnforced()) {
            std::fprintf(stderr, "%s: skipped, %s\n", c.Name, kRootSkipReason);
            continue;
        }
        QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return ReadBytes(Script()).contains("\r\nrecord "); }));
        ASSERT_NO_FATAL_FAILURE(c.Break());
        const auto mend = qScopeGuard(c.Mend);
        ShownBox shown;
        ModalAnswer box(QString(), [&](QWidget *w) {
            shown = Grab(w);
            w->close();
        });
        QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&] { return box.Seen().shown; }));
        EXPECT_EQ(box.Seen().title, QStringLiteral("Kelbo Demo Recorder"));
        EXPECT_EQ(box.Seen().text, c.Text);
        EXPECT_EQ(shown.text, c.Text) << "the label shows what the box was given";
        EXPECT_TRUE(shown.whole) << "every line inside the box, the box on the screen";
        EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Enable"));
        EXPECT_TRUE(frmMain->grpMain->isEnabled());
    }
}

TEST_F(MainWindowWayOutTest, RefusedFolderChoiceLeavesTheOpenPanelClosable)
{
    const QString other = temp_.filePath(QStringLiteral("other"));
    MakeFolder(other);
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    QTest::mouseClick(frmMain->imgDemos, Qt::LeftButton);
    ASSERT_TRUE(frmMain->grpDemos->isVisible());
    {
        ModalAnswer dialog = ChooseFolderWith(other, QStringLiteral("OK"));
        ModalAnswer warning(QStringLiteral("OK"));
        QTest::mouseClick(frmMain->Image3, Qt::LeftButton);
        ASSERT_TRUE(warning.Seen().shown);
        EXPECT_EQ(warning.Seen().title, QStringLiteral("Warning"));
    }
    EXPECT_EQ(frmMain->txtSTVloc->text(), game_);
    EXPECT_TRUE(frmMain->imgRun->isHidden()) << "Enable waits for a folder with the game";
    ASSERT_TRUE(frmMain->imgDemos->isVisible()) << "Hide Demos is gone";
    EXPECT_TRUE(frmMain->cmdDemos->isEnabled());
    EXPECT_EQ(frmMain->imgDemos->Picture().toImage(), frmMain->imgHideDemos->Picture().toImage());

    QTest::mouseClick(frmMain->imgDemos, Qt::LeftButton);
    EXPECT_FALSE(frmMain->grpDemos->isVisible());
    EXPECT_EQ(frmMain->OuterHeight(), 376);
    EXPECT_TRUE(frmMain->imgDemos->isHidden()) << "Show Demos waits for a folder with the game";
}

} // namespace
