// The main window for users of the keyboard and of assistive technology: every control
// named with its role, the picture commands named after their state and pressed as a
// screen reader presses them, and the access keys.

#include "tests/app/main_fixture.h"
#include "tests/common/accessible.h"

#include <QApplication>
#include <functional>
#include <optional>

namespace {

using namespace kelbo::test;

class MainWindowKeyboardTest : public MainWindowTest {
protected:
    // The window with a game folder and a key, so that every command shows, and active.
    void StartReady()
    {
        WriteSettings(game_, QStringLiteral("F12"));
        Start();
        frmMain->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
    }

    static QString Named(QWidget *w)
    {
        QAccessibleInterface *node = QAccessible::queryAccessibleInterface(w);
        return node ? node->text(QAccessible::Name) : QString();
    }
};

TEST_F(MainWindowKeyboardTest, EveryFocusableControlIsNamedWithItsRole)
{
    StartReady();
    QTest::mouseClick(frmMain->imgDemos, Qt::LeftButton); // the lists show in the open panel
    ASSERT_TRUE(frmMain->grpDemos->isVisible());

    using R = QAccessible::Role;
    struct Case {
        const char *Control;
        QWidget *Widget;
        R Role;
        const char *Name;
    };
    const Case cases[] = {
        {"folder sign", frmMain->Image3, R::Button, "Choose game folder"},
        {"folder field", frmMain->txtSTVloc, R::EditableText, "Star Trek Voyager: Elite Force directory"},
        {"Prefix box", frmMain->cbPrefix, R::CheckBox, "Prefix"},
        {"prefix field", frmMain->txtPrefix, R::EditableText, "Prefix"},
        {"Date box", frmMain->cbDate, R::CheckBox, "Date"},
        {"Time box", frmMain->cbTime, R::CheckBox, "Time"},
        {"key field", frmMain->txtBoundKey, R::EditableText, "Enter key for recording (for example F12)"},
        {"start box", frmMain->cbEnableOnStart, R::CheckBox, "Enable on program start"},
        {"example field", frmMain->txtExample, R::EditableText, "Example Filename"},
        {"Enable picture", frmMain->imgRun, R::Button, "Enable"},
        {"Demos picture", frmMain->imgDemos, R::Button, "Hide Demos"},
        {"info sign", frmMain->Image2, R::Button, "Info"},
        {"demo list", frmMain->lstDemoFiles, R::List, "Demos"},
        {"screenshot list", frmMain->lstImageFiles, R::List, "Screenshots"},
    };

    // What a screen reader meets: every control it can put the focus on has a name and
    // the role of its kind.
    const QList<AccessibleControl> found = FocusableControls(frmMain);
    for (const AccessibleControl &control : found) {
        SCOPED_TRACE(control.widget->metaObject()->className());
        SCOPED_TRACE(control.widget->toolTip().toStdString());
        EXPECT_FALSE(control.name.trimmed().isEmpty());
        EXPECT_EQ(control.role, ExpectedRole(control.widget)) << control.name.toStdString();
    }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Control);
        const auto at = std::find_if(found.begin(), found.end(),
                                     [&](const AccessibleControl &f) { return f.widget == c.Widget; });
        ASSERT_NE(at, found.end()) << "not in the tree as a focusable control";
        EXPECT_EQ(at->role, c.Role);
        EXPECT_EQ(at->name.toStdString(), c.Name);
    }
}

TEST_F(MainWindowKeyboardTest, PictureCommandsAreNamedAfterTheirStateAndPressedAsButtons)
{
    StartReady();
    EXPECT_EQ(Named(frmMain->imgRun), QStringLiteral("Enable"));
    EXPECT_EQ(frmMain->imgRun->toolTip(), QStringLiteral("Enable (Alt+E)"));

    PressAccessibly(frmMain->imgRun);
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Disable")) << "a screen reader's press enables";
    EXPECT_EQ(Named(frmMain->imgRun), QStringLiteral("Disable"));
    EXPECT_EQ(frmMain->imgRun->toolTip(), QStringLiteral("Disable (Alt+E)"));
    PressAccessibly(frmMain->imgRun);
    EXPECT_EQ(Named(frmMain->imgRun), QStringLiteral("Enable"));

    PressAccessibly(frmMain->imgDemos);
    EXPECT_TRUE(frmMain->grpDemos->isVisible());
    EXPECT_EQ(Named(frmMain->imgDemos), QStringLiteral("Hide Demos"));
    PressAccessibly(frmMain->imgDemos);
    EXPECT_FALSE(frmMain->grpDemos->isVisible());
    EXPECT_EQ(Named(frmMain->imgDemos), QStringLiteral("Show Demos"));
}

TEST_F(MainWindowKeyboardTest, UnavailableCommandsCannotBePressed)
{
    Start(); // no settings: neither Enable nor Show Demos is available
    ASSERT_TRUE(frmMain->imgRun->isHidden());
    PressAccessibly(frmMain->imgRun);
    PressAccessibly(frmMain->imgDemos);
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Enable"));
    EXPECT_FALSE(frmMain->grpDemos->isVisible());
    EXPECT_FALSE(QFile::exists(Script()));
}

// Each access key, typed while the focus is in the prefix field, reaches its control
// and acts as a click on it would; all are told in the controls' tooltips.
TEST_F(MainWindowKeyboardTest, AccessKeysReachTheirControls)
{
    StartReady();
    struct Case {
        const char *Name;
        Qt::Key Key;
        QWidget *Focus;       // where the focus is afterwards
        QString Modal;        // the title of the window it opens, if any
        std::function<bool()> Done;
    };
    const bool prefix = frmMain->cbPrefix->isChecked();
    const bool date = frmMain->cbDate->isChecked();
    const bool time = frmMain->cbTime->isChecked();
    const bool onStart = frmMain->cbEnableOnStart->isChecked();
    const Case cases[] = {
        {"Alt+P", Qt::Key_P, frmMain->cbPrefix, {}, [&] { return frmMain->cbPrefix->isChecked() != prefix; }},
        {"Alt+A", Qt::Key_A, frmMain->cbDate, {}, [&] { return frmMain->cbDate->isChecked() != date; }},
        {"Alt+T", Qt::Key_T, frmMain->cbTime, {}, [&] { return frmMain->cbTime->isChecked() != time; }},
        {"Alt+S", Qt::Key_S, frmMain->cbEnableOnStart, {}, [&] { return frmMain->cbEnableOnStart->isChecked() != onStart; }},
        {"Alt+K", Qt::Key_K, frmMain->txtBoundKey, {}, [] { return true; }},
        {"Alt+D", Qt::Key_D, frmMain->imgDemos, {}, [] { return frmMain->grpDemos->isVisible(); }},
        {"Alt+I", Qt::Key_I, frmMain->Image2, QStringLiteral("Kelbo Demo Recorder Info"), [] { return true; }},
        {"Alt+F", Qt::Key_F, frmMain->Image3, QStringLiteral("Select a directory"), [] { return true; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        frmMain->txtPrefix->setFocus(Qt::MouseFocusReason);
        ASSERT_TRUE(frmMain->txtPrefix->hasFocus());
        std::optional<ModalAnswer> answer;
        if (!c.Modal.isEmpty())
            answer.emplace(QString(), [](QWidget *w) { w->close(); });
        QTest::keyClick(QApplication::focusWidget(), c.Key, Qt::AltModifier);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
        if (answer) {
            EXPECT_EQ(answer->Seen().title, c.Modal);
            // The window is active again once the box has gone.
            frmMain->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(frmMain));
        }
        EXPECT_TRUE(c.Done());
        EXPECT_EQ(QApplication::focusWidget(), c.Focus);
        EXPECT_TRUE(c.Focus->toolTip().endsWith(QStringLiteral("(%1)").arg(QLatin1String(c.Name))))
            << c.Focus->toolTip().toStdString();
    }

    // Enable, with the naming options as they were (without the time, Enable would ask
    // first); while recording the settings are locked, and so are their keys.
    frmMain->cbTime->setChecked(time);
    frmMain->txtPrefix->setFocus(Qt::MouseFocusReason);
    QTest::keyClick(frmMain->txtPrefix, Qt::Key_E, Qt::AltModifier);
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Disable"));
    EXPECT_EQ(QApplication::focusWidget(), frmMain->imgRun);
    EXPECT_EQ(frmMain->imgRun->toolTip(), QStringLiteral("Disable (Alt+E)"));
    ASSERT_FALSE(frmMain->grpMain->isEnabled());
    const bool prefixNow = frmMain->cbPrefix->isChecked();
    QTest::keyClick(frmMain->imgRun, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(frmMain->cbPrefix->isChecked(), prefixNow);
}

} // namespace
