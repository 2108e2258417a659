// Recording in a real window system: the script's refresh while a box is open, and what
// the boxes of Enable ask and refuse.

#include "tests/app/main_fixture.h"

#include <QGuiApplication>
#include <QRegularExpression>

namespace {

using namespace kelbo::test;

using RecordingOnDesktopTest = MainWindowTest;

// The demo name of the script's record line; empty while there is none.
QString RecordedName(const QString &script)
{
    static const QRegularExpression line(QStringLiteral("\r\nrecord ([^\r]*)\r\n"));
    return line.match(QString::fromLatin1(ReadBytes(script))).captured(1);
}

// The message boxes on the screen.
int BoxesOpen()
{
    int open = 0;
    for (QWidget *top : QApplication::topLevelWidgets())
        open += (qobject_cast<QMessageBox *>(top) && top->isVisible()) ? 1 : 0;
    return open;
}

// A short disk-full or an unmounted folder: one refresh fails, and while its box stays
// open the refresh goes on with fresh names as soon as the folder can be written again.
TEST_F(RecordingOnDesktopTest, RefreshGoesOnWhileTheBoxOfAFailedOneIsOpen)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    const QString dataFolder = game_ + QStringLiteral("/baseEF");
    ASSERT_TRUE(QDir(dataFolder).removeRecursively());

    QString first;
    QString second;
    bool stillOpen = false;
    int boxesOpen = 0;
    ModalAnswer box(QString(), [&](QWidget *w) {
        MakeFolder(dataFolder);
        // At the 5-second period a refresh falls within 6 s, the box open all the while.
        // The checks after the box say which wait came to nothing.
        static_cast<void>(QTest::qWaitFor([&] { return !(first = RecordedName(Script())).isEmpty(); }, 6000));
        static_cast<void>(QTest::qWaitFor([&] { return (second = RecordedName(Script())) != first; }, 6000));
        stillOpen = w->isVisible();
        boxesOpen = BoxesOpen();
        w->close();
    }, 20000);
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return box.Seen().shown; }, 20000));
    EXPECT_EQ(box.Seen().title, QStringLiteral("Kelbo Demo Recorder"));
    EXPECT_TRUE(box.Seen().text.startsWith(QStringLiteral("Invalid filename."))) << box.Seen().text.toStdString();
    EXPECT_FALSE(first.isEmpty()) << "no refresh while the box was open";
    EXPECT_NE(second, first) << "the name froze while the box was open";
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(boxesOpen, 1);
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Disable"));
}

// A failure that comes back at every refresh is reported once; after a refresh that
// succeeded, a new failure is reported again. Recording stays on throughout.
TEST_F(RecordingOnDesktopTest, FailureOfEveryRefreshIsReportedOnceUntilOneSucceeds)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    frmMain->tmrTimer1->setInterval(50); // the rule is what is under test, not the period
    const QString dataFolder = game_ + QStringLiteral("/baseEF");
    ASSERT_TRUE(QDir(dataFolder).removeRecursively());

    QStringList reported;
    ModalScript closeEach([&](QWidget *w) {
        if (auto *box = qobject_cast<QMessageBox *>(w))
            reported << box->text();
        w->close();
    });
    QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
    ASSERT_TRUE(QTest::qWaitFor([&] { return reported.size() == 1; }));
    QTest::qWait(1000); // some twenty failing refreshes after the box was closed
    EXPECT_EQ(reported.size(), 1);
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Disable"));
    EXPECT_TRUE(frmMain->tmrTimer1->isActive());

    MakeFolder(dataFolder);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !RecordedName(Script()).isEmpty(); }));
    ASSERT_TRUE(QDir(dataFolder).removeRecursively());
    EXPECT_TRUE(QTest::qWaitFor([&] { return reported.size() == 2; })) << "the failure after a success went unreported";
    QTest::qWait(500);
    EXPECT_EQ(reported.size(), 2);
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Disable"));

    MakeFolder(dataFolder); // so that Disable at the end writes the idle script
}

// Without the time every recording of a day, or of all time, gets one name, and the game
// replaces the demo of that name: Enable asks first. An empty name is refused.
TEST_F(RecordingOnDesktopTest, EnableAsksWhenNamesRepeatAndRefusesAnEmptyName)
{
    struct Case {
        const char *Name;
        bool UsePrefix;
        const char *Prefix;
        bool UseDate;
        bool UseTime;
        const char *Box;     // the box Enable shows first, or none
        const char *Answer;  // the button pressed in it
        const char *Says;    // what its text holds
        bool Enabled;
    };
    static const Case cases[] = {
        {"date and time", true, "ctf", true, true, nullptr, nullptr, nullptr, true},
        {"time alone", false, "", false, true, nullptr, nullptr, nullptr, true},
        {"date alone, answered No", false, "", true, false, "Confirm", "No", "recorded on one day", false},
        {"date alone, answered Yes", false, "", true, false, "Confirm", "Yes", "replace each other", true},
        {"prefix and date", true, "ctf", true, false, "Confirm", "Yes", "recorded on one day", true},
        {"prefix alone", true, "ctf", false, false, "Confirm", "No", "the same name, ctf.", false},
        {"nothing ticked", false, "ctf", false, false, "Warning", "OK", "The demo name is empty", false},
        {"an empty prefix alone", true, "", false, false, "Warning", "OK", "The demo name is empty", false},
    };
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    WriteSettings(game_, QStringLiteral("F12"));
    Start();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        frmMain->txtPrefix->setText(QString::fromLatin1(c.Prefix));
        frmMain->cbPrefix->setChecked(c.UsePrefix);
        frmMain->cbDate->setChecked(c.UseDate);
        frmMain->cbTime->setChecked(c.UseTime);
        const QByteArray settings = ReadBytes(settingsPath_);

        // A watcher for a box that should not come gives up before the next case.
        ModalAnswer box(QString::fromLatin1(c.Answer ? c.Answer : "OK"), {}, c.Box ? 5000 : 100);
        QTest::mouseClick(frmMain->imgRun, Qt::LeftButton); // returns once a box is answered
        if (c.Box) {
            ASSERT_TRUE(box.Seen().shown);
            EXPECT_EQ(box.Seen().title, QString::fromLatin1(c.Box));
            EXPECT_TRUE(box.Seen().text.contains(QString::fromLatin1(c.Says))) << box.Seen().text.toStdString();
            if (box.Seen().title == QStringLiteral("Confirm")) {
                EXPECT_EQ(box.Seen().buttons, (QStringList{QStringLiteral("Yes"), QStringLiteral("No")}));
                EXPECT_EQ(box.Seen().icon, QMessageBox::Question);
            }
        } else {
            QTest::qWait(200); // a box has had its chance
            EXPECT_FALSE(box.Seen().shown) << box.Seen().text.toStdString();
        }
        EXPECT_EQ(frmMain->cmdOK->text(), c.Enabled ? QStringLiteral("Disable") : QStringLiteral("Enable"));
        EXPECT_EQ(frmMain->tmrTimer1->isActive(), c.Enabled);
        EXPECT_NE(frmMain->grpMain->isEnabled(), c.Enabled);
        if (c.Enabled) {
            QTest::mouseClick(frmMain->imgRun, Qt::LeftButton); // Disable
        } else {
            EXPECT_EQ(ReadBytes(settingsPath_), settings) << "nothing was saved";
        }
        ASSERT_EQ(frmMain->cmdOK->text(), QStringLiteral("Enable"));
    }
}

// Enable on program start asks the same question before the window shows; No leaves
// recording off and the settings editable.
TEST_F(RecordingOnDesktopTest, EnableOnStartAsksWhenNamesRepeat)
{
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    WriteSettings(game_, QStringLiteral("F12"), true);
    QByteArray bytes = ReadBytes(settingsPath_);
    bytes[514] = 0; // UseTime
    WriteBytes(settingsPath_, bytes);

    ModalAnswer question(QStringLiteral("No"));
    Start();
    ASSERT_TRUE(question.Seen().shown);
    EXPECT_EQ(question.Seen().title, QStringLiteral("Confirm"));
    EXPECT_TRUE(question.Seen().text.contains(QStringLiteral("replace each other")));
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Enable"));
    EXPECT_TRUE(frmMain->grpMain->isEnabled());
    EXPECT_TRUE(frmMain->cbEnableOnStart->isChecked()) << "the user's choice is kept";
    EXPECT_EQ(ReadBytes(settingsPath_), bytes) << "nothing was saved";
}

// Players bind mouse side buttons and named keys: the field takes the whole name, the
// script binds it, and the next start shows it again. The record keeps its first three
// characters where an older copy of the program reads them.
TEST_F(RecordingOnDesktopTest, LongKeyNamesAreKeptWhole)
{
    struct Case {
        const char *Typed;
        const char *Key;       // what the field, the script and the next start hold
        const char *InRecord;  // the record's own field
        int FileSize;
    };
    static const Case cases[] = {
        {"F12", "F12", "F12", 528},
        {"MOUSE2", "MOUSE2", "MOU", 528 + 1 + 6},
        {"MOUSE4", "MOUSE4", "MOU", 528 + 1 + 6},
        {"SPACE", "SPACE", "SPA", 528 + 1 + 5},
        {"ENTER", "ENTER", "ENT", 528 + 1 + 5},
        {"PGUP", "PGUP", "PGU", 528 + 1 + 4},
        {"KP_ENTER", "KP_ENTER", "KP_", 528 + 1 + 8},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ_1234567", "ABCDEFGHIJKLMNOPQRSTUVWXYZ_1234", "ABC", 528 + 1 + 31},
    };
    ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Typed);
        WriteSettings(game_, QString());
        Start();
        frmMain->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
        QTest::keyClicks(frmMain->txtBoundKey, QString::fromLatin1(c.Typed));
        EXPECT_EQ(frmMain->txtBoundKey->text().toStdString(), c.Key);

        frmMain->tmrTimer1->setInterval(20);
        QTest::mouseClick(frmMain->imgRun, Qt::LeftButton);
        ASSERT_EQ(frmMain->cmdOK->text(), QStringLiteral("Disable"));
        ASSERT_TRUE(QTest::qWaitFor([&] { return ReadBytes(Script()).contains("\r\nrecord "); }));
        EXPECT_EQ(ReadBytes(Script()).split('\n').value(6).toStdString(),
                  "bind " + std::string(c.Key) + " \"stoprecord ;ECHO ^1[^4Ke^3lbo ^1STOPPED ^1RECORDING]; bind " +
                      c.Key + " exec kelbo.cfg\"\r");
        forms_.reset();

        const QByteArray saved = ReadBytes(settingsPath_);
        EXPECT_EQ(saved.size(), c.FileSize);
        kelbo::SettingsRecord record{};
        std::memcpy(&record, saved.constData(), std::min<qsizetype>(saved.size(), sizeof record));
        EXPECT_EQ(kelbo::ShortStringText(record.BoundKey).toStdString(), c.InRecord);

        Start();
        EXPECT_EQ(frmMain->txtBoundKey->text().toStdString(), c.Key) << "the next start";
        EXPECT_TRUE(frmMain->imgRun->isVisible());
        forms_.reset();
    }
}

} // namespace
