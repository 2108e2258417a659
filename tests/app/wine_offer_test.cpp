// The game found under Wine at start-up: offered, never taken without a yes, and the
// folder choice opening in the prefix.

#include "tests/app/main_fixture.h"
#include "tests/common/env.h"

#include <QListWidget>
#include <QMessageBox>

namespace {

using namespace kelbo::test;

class WineOfferTest : public MainWindowTest {
protected:
    // Each test starts with an empty home folder inside the fixture's temporary folder. HOME is
    // set to it and WINEPREFIX to empty text through ScopedEnv objects that the fixture keeps
    // alive. The working folder is recorded so TearDown can restore it.
    void SetUp() override
    {
        MainWindowTest::SetUp();
        home_ = temp_.filePath(QStringLiteral("home"));
        MakeFolder(home_);
        homeEnv_ = std::make_unique<ScopedEnv>("HOME", home_);
        prefixEnv_ = std::make_unique<ScopedEnv>("WINEPREFIX", QString());
        cwd_ = QDir::currentPath();
    }
    void TearDown() override
    {
        // The base teardown runs first, and only then is the working folder put back to what SetUp
        // recorded.
        MainWindowTest::TearDown();
        QDir::setCurrent(cwd_);
    }

    // The game installed in a prefix below the home folder; its folder as it is offered.
    QString WineGame(const QString &prefix, const QString &underDriveC)
    {
        // For example, prefix ".wine" with "Program Files/EF" gives home/.wine/drive_c/Program
        // Files/EF. The path is returned with native separators because that is the form the tests
        // compare against the offer text and the folder field.
        const QString folder = home_ + u'/' + prefix + QStringLiteral("/drive_c/") + underDriveC;
        WriteBytes(folder + QStringLiteral("/stvoyHM.exe"), "MZ");
        return QDir::toNativeSeparators(folder);
    }

    QString home_;
    QString cwd_;
    std::unique_ptr<ScopedEnv> homeEnv_;
    std::unique_ptr<ScopedEnv> prefixEnv_;
};

TEST_F(WineOfferTest, OneGameIsOfferedInAConfirmBoxAndTakenOnlyOnYes)
{
    const QString found = WineGame(QStringLiteral(".wine"), QStringLiteral("Program Files/Raven/EF"));
    // The same start is run twice, answering Yes and then No. Removing the settings file each time
    // means each start begins with no saved folder.
    for (const bool yes : {true, false}) {
        QFile::remove(settingsPath_);
        // The answer is set up before Start because the box appears during it. Seen() then reports
        // what the box showed.
        ModalAnswer box(yes ? QStringLiteral("Yes") : QStringLiteral("No"));
        Start();
        ASSERT_TRUE(box.Seen().shown) << " answer yes: " << yes;
        EXPECT_EQ(box.Seen().title, QStringLiteral("Confirm"));
        EXPECT_EQ(box.Seen().text, QStringLiteral("Use %1 as the game folder?").arg(found));
        EXPECT_EQ(box.Seen().icon, QMessageBox::Question);
        EXPECT_EQ(box.Seen().buttons, QStringList({QStringLiteral("Yes"), QStringLiteral("No")}));
        EXPECT_EQ(box.Seen().defaultButton, QStringLiteral("Yes"));

        // Yes fills the folder field and shows imgDemos. No leaves the field empty and imgDemos
        // hidden.
        EXPECT_EQ(frmMain->txtSTVloc->text(), yes ? found : QString()) << " answer yes: " << yes;
        EXPECT_EQ(frmMain->imgDemos->isVisible(), yes) << " answer yes: " << yes;
        // The offered folder is not written at start. Settings only appear once forms_ is reset
        // below.
        EXPECT_FALSE(QFile::exists(settingsPath_)) << "nothing is saved at start";
        forms_.reset(); // the program ends: the folder is saved with the settings as usual
        // After closing, the saved STVloc holds the found folder on Yes and empty text on No.
        EXPECT_EQ(kelbo::ShortStringText(ReadSettings().STVloc), yes ? found : QString());
    }
}

TEST_F(WineOfferTest, SeveralGamesAreOfferedInAListToChooseOneFrom)
{
    const QString first = WineGame(QStringLiteral(".wine"), QStringLiteral("GOG Games/EF"));
    const QString second = WineGame(QStringLiteral("Games/elite-force"), QStringLiteral("EF"));
    QStringList listed;
    // With two games a list dialog is shown instead of the yes/no box. The callback records every
    // row, selects the second row and clicks the button whose PlainText is Yes.
    ModalAnswer list(QString(), [&listed](QWidget *dialog) {
        auto *folders = dialog->findChild<QListWidget *>();
        ASSERT_NE(folders, nullptr);
        for (int row = 0; row < folders->count(); ++row)
            listed << folders->item(row)->text();
        folders->setCurrentRow(1);
        for (auto *button : dialog->findChildren<QPushButton *>())
            if (PlainText(button->text()) == QLatin1String("Yes"))
                button->click();
    });
    Start();
    ASSERT_TRUE(list.Seen().shown);
    EXPECT_EQ(list.Seen().title, QStringLiteral("Confirm"));
    // The expected order puts the .wine prefix before Games/elite-force.
    EXPECT_EQ(listed, QStringList({first, second}));
    EXPECT_EQ(frmMain->txtSTVloc->text(), second);
}

TEST_F(WineOfferTest, ListAnsweredNoTakesNothing)
{
    WineGame(QStringLiteral(".wine"), QStringLiteral("GOG Games/EF"));
    WineGame(QStringLiteral("Games/elite-force"), QStringLiteral("EF"));
    ModalAnswer list(QStringLiteral("No"));
    Start();
    ASSERT_TRUE(list.Seen().shown);
    EXPECT_TRUE(frmMain->txtSTVloc->text().isEmpty());
}

TEST_F(WineOfferTest, ASavedFolderThatHoldsTheGameIsKeptWithoutAsking)
{
    WineGame(QStringLiteral(".wine"), QStringLiteral("EF"));
    // A saved folder holding the game is written; the game under .wine must not replace it.
    WriteSettings(game_, QStringLiteral("F12"));
    ModalAnswer box(QStringLiteral("No"), {}, 500);
    Start();
    // Waiting after Start gives a box that would appear late time to be seen. None may appear.
    QTest::qWait(600);
    EXPECT_FALSE(box.Seen().shown);
    EXPECT_EQ(frmMain->txtSTVloc->text(), game_);
}

TEST_F(WineOfferTest, TheOfferComesBeforeEnableOnStartWhenTheSavedFolderHasGone)
{
    const QString found = WineGame(QStringLiteral(".wine"), QStringLiteral("EF"));
    MakeFolder(found + QStringLiteral("/baseEF"));
    // The saved folder "moved" never exists. With the settings' last argument true, the test
    // expects Enable to run at start after the offer and to use the found folder.
    WriteSettings(temp_.filePath(QStringLiteral("moved")), QStringLiteral("F12"), true);
    ModalAnswer box(QStringLiteral("Yes"));
    Start();
    ASSERT_TRUE(box.Seen().shown);
    EXPECT_EQ(frmMain->txtSTVloc->text(), found);
    // Enable has run: the button reads Disable, imgRun is visible and grpMain is disabled.
    EXPECT_EQ(frmMain->cmdOK->text(), QStringLiteral("Disable")) << "recording enabled on start";
    EXPECT_TRUE(frmMain->imgRun->isVisible());
    EXPECT_FALSE(frmMain->grpMain->isEnabled());
    // Here the found folder is saved by the Enable itself, unlike the plain offer, which is saved
    // only on exit.
    EXPECT_EQ(kelbo::ShortStringText(ReadSettings().STVloc), found) << "saved by the Enable";
}

TEST_F(WineOfferTest, FolderChoiceOpensInThePrefixDriveAfterADecline)
{
    const QString found = WineGame(QStringLiteral(".wine"), QStringLiteral("Program Files/EF"));
    // The folder choice must open at the prefix's drive_c, not at the game folder that was
    // declined.
    const QString drive = QDir::toNativeSeparators(home_ + QStringLiteral("/.wine/drive_c"));
    ModalAnswer box(QStringLiteral("No"));
    Start();
    ASSERT_TRUE(box.Seen().shown);

    QString opened;
    // This second answer handles the folder selection opened by clicking Image3. It reads the
    // dialog's Directory and cancels.
    ModalAnswer dialog(QString(), [&opened](QWidget *w) {
        auto *select = qobject_cast<TfrmDirSelect *>(w);
        ASSERT_NE(select, nullptr);
        opened = select->Directory();
        select->cmdCancel->click();
    });
    QTest::mouseClick(frmMain->Image3, Qt::LeftButton);
    ASSERT_TRUE(dialog.Seen().shown);
    // Both sides are converted to native separators before comparing.
    EXPECT_EQ(QDir::toNativeSeparators(opened), drive);
}

} // namespace
