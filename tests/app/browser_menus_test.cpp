// The lists' context menus driven through the main window as a user does it: a right
// click (or the Menu key) on an entry, a command chosen, the boxes answered, and the
// files on disk checked afterwards.

#include "base/filename.h"
#include "browser/convertall.h"
#include "browser/filecommands.h"
#include "browser/viewer.h"
#include "browser/listmenu.h"
#include "browser/panel.h"
#include "tests/app/panel_fixture.h"
#include "tests/common/env.h"
#include "tests/common/sessionbus.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QHelpEvent>
#include <QInputDialog>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QToolTip>
#include <QUrl>

#include <cerrno>
#include <functional>
#include <memory>

namespace {

using namespace kelbo::test;

// Right-clicks `entry` through the window, so that the window system's context-menu
// request follows the press as it does for a real mouse.
void RightClickEntry(QListWidget *list, const QString &entry)
{
    // The rectangle from visualItemRect is in viewport coordinates. It is mapped to the top-level
    // window because the click goes to the window handle and needs a window-relative point.
    const QList<QListWidgetItem *> found = list->findItems(entry, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << entry.toStdString();
    QWidget *window = list->window();
    const QPoint at = list->viewport()->mapTo(window, list->visualItemRect(found.first()).center());
    // Clicking the QWindow rather than the widget sends the press through the window system's
    // path, so the context-menu request follows it as it does for a real mouse.
    QTest::mouseClick(window->windowHandle(), Qt::RightButton, {}, at);
}

// Right-clicks `entry` and chooses `command` from its menu.
MenuSeen Choose(QListWidget *list, const QString &entry, const QString &command)
{
    // The MenuChoice is set up before the click, since the menu it answers opens during the click
    // and would otherwise wait for a user.
    MenuChoice choice(command);
    RightClickEntry(list, entry);
    // A missing menu only records a failure here; the returned MenuSeen still lets the caller
    // check what was enabled.
    EXPECT_TRUE(choice.Seen().shown) << "no menu on " << entry.toStdString();
    return choice.Seen();
}

// What the Menu key makes the window system send to the list that has the focus.
void PressMenuKey(QListWidget *list)
{
    // Keyboard is the reason the Menu key gives. The local position stays empty, as with a key
    // press, and the global one is the list's top-left corner, so nothing points at an entry and
    // the list must use its selection.
    QContextMenuEvent request(QContextMenuEvent::Keyboard, QPoint(), list->mapToGlobal(QPoint()));
    QApplication::sendEvent(list, &request);
}

// Takes the URLs the program hands to the desktop instead of opening them.
class UrlCatcher : public QObject {
    Q_OBJECT
public:
    // While this object lives, every file URL the program opens goes to the Open slot instead of
    // to the desktop, so the tests can see it without starting a file manager.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    // Unsetting the handler in the destructor keeps later code from calling a destroyed object.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
public slots:
    // URLs are kept in the order they arrived, so a test can compare the whole list.
    void Open(const QUrl &url) { opened << url; }
};

// Presses the button of `box` whose text is `text` (ampersands ignored).
void Press(QWidget *box, const QString &text)
{
    // Buttons are matched on text with accelerator ampersands removed, so "&Yes" matches "Yes".
    for (auto *button : box->findChildren<QAbstractButton *>()) {
        if (PlainText(button->text()) == text) {
            button->click();
            return;
        }
    }
    // Closing the box when no button matches keeps a modal dialog from blocking the rest of the
    // test after the failure is recorded.
    ADD_FAILURE() << "no button " << text.toStdString();
    box->close();
}

// Answers the rename dialog with each of `typed` in turn, and every warning between
// them with OK, keeping their texts; then cancels any further dialog.
class RenameAnswers {
public:
    // The lambda captures this, so the object must outlive any dialog it answers. The fields it
    // writes are declared before script_, so they are built before the script can run.
    explicit RenameAnswers(QStringList typed)
        : script_([this, typed](QWidget *w) {
              // Each refused name brings a warning box. Its text is kept and OK pressed, after
              // which the rename dialog opens again for the next typed answer.
              if (auto *box = qobject_cast<QMessageBox *>(w)) {
                  warnings << box->text();
                  Press(box, QStringLiteral("OK"));
              } else if (auto *dialog = qobject_cast<QInputDialog *>(w)) {
                  if (next_ < typed.size()) {
                      // The name the dialog offers is recorded before it is replaced, so a test
                      // can check, for example, that a refused name is offered again.
                      shownNames << dialog->textValue();
                      dialog->findChild<QLineEdit *>()->setText(typed[next_++]);
                      // Each typed answer is used once, in order. Once the list runs out the
                      // dialog is rejected, so an empty list cancels the first rename dialog.
                      dialog->accept();
                  } else {
                      dialog->reject();
                  }
              } else {
                  // Any other window is closed so that it cannot block the test.
                  w->close();
              }
          })
    {
    }
    QStringList warnings;
    QStringList shownNames; // what the dialog offered each time

private:
    // Index of the next entry of typed to enter; it only grows.
    qsizetype next_ = 0;
    ModalScript script_;
};

class BrowserMenuTest : public BrowserPanelTest {
protected:
    void SetUp() override
    {
        BrowserPanelTest::SetUp();
        // Each test starts with the browser panel already open.
        OpenPanel();
    }
    // Turns a path relative to the game folder into the absolute path the program shows and
    // writes, for example "baseEF/demos/A.efdemo" under game_.
    QString File(const char *relative) const { return game_ + QLatin1Char('/') + QString::fromUtf8(relative); }
};

// The commands a demo's menu enables, in menu order; the tests compare whole lists, so both order
// and count matter.
const QStringList kDemoCommands = {kelbo::kPlayCommand,       kelbo::kDetailsCommand,    kelbo::kRenameCommand,
                                   kelbo::kTrashCommand,      kelbo::kOpenFolderCommand, kelbo::kShowInFolderCommand,
                                   kelbo::kCopyPathCommand,   kelbo::kDemoListCommand};

TEST_F(BrowserMenuTest, DemoMenuPlaysOpensTheFolderAndCopiesThePath)
{
    QListWidget *demos = frmMain->lstDemoFiles;
    const MenuSeen play = Choose(demos, QStringLiteral("/baseEF/demos/A.efdemo"), kelbo::kPlayCommand);
    EXPECT_EQ(play.enabled, kDemoCommands);
    // The game is started asynchronously, so the test polls for up to ten seconds until the
    // arguments file is complete, then checks its exact content.
    ASSERT_TRUE(QTest::qWaitFor([&] { return ReadBytes(GameArgumentsFile()).endsWith("baseEF\n"); }, 10000));
    EXPECT_EQ(ReadBytes(GameArgumentsFile()), QByteArray("demo\nA.efdemo\n+set\nfs_game\nbaseEF\n"));

    Choose(demos, QStringLiteral("/mymod/demos/x.efdemo"), kelbo::kCopyPathCommand);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), File("mymod/demos/x.efdemo"));
    // Copy Path was chosen on x.efdemo while A.efdemo was selected, which shows that the right
    // click moved the selection first.
    EXPECT_EQ(kelbo::SelectedEntry(demos), QStringLiteral("/mymod/demos/x.efdemo")) << "the right click selects";

    UrlCatcher desktop;
    Choose(demos, QStringLiteral("/baseEF/demos/b.efdemo"), kelbo::kOpenFolderCommand);
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile(File("baseEF/demos"))});

    // The Menu key opens the same menu for the selected entry.
    MenuChoice copy(kelbo::kCopyPathCommand);
    // The selection is b.efdemo from the previous right click, so the Menu key's menu copies that
    // path.
    PressMenuKey(demos);
    EXPECT_EQ(copy.Seen().enabled, kDemoCommands);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), File("baseEF/demos/b.efdemo"));
}

TEST_F(BrowserMenuTest, ShowInFolderAsksTheFileManagerToSelectTheFile)
{
    // The fake stands in for the file manager. The program's call is recorded in calls, and the
    // UrlCatcher below shows that nothing fell back to opening a URL.
    FakeFileManager fileManager;
    UrlCatcher desktop;
    const std::pair<QListWidget *, const char *> cases[] = {
        {frmMain->lstDemoFiles, "mymod/demos/x.efdemo"},
        {frmMain->lstImageFiles, "baseEF/screenshots/shot0001.tga"},
    };
    for (const auto &[list, relative] : cases) {
        SCOPED_TRACE(relative);
        // The calls are cleared for each case, so front() is always the call for this list.
        fileManager.calls.clear();
        Choose(list, QLatin1Char('/') + QString::fromUtf8(relative), kelbo::kShowInFolderCommand);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.calls.empty(); }));
        EXPECT_EQ(fileManager.calls.front().uris, QStringList{QUrl::fromLocalFile(File(relative)).toString()});
        // An empty startup id is expected because nothing here passes one.
        EXPECT_EQ(fileManager.calls.front().startupId, QString());
    }
    // The wait lets any late reply or fallback arrive before the test checks that nothing was
    // opened.
    QTest::qWait(100); // the answers, which open nothing more
    EXPECT_TRUE(desktop.opened.isEmpty());
}

TEST_F(BrowserMenuTest, MenuWithNothingSelectedOffersOnlyWhatWorksOnTheWholeList)
{
    struct Case {
        QListWidget *list;
        QStringList enabled;
    };
    // With nothing selected, a demo list enables only its list command and an image list only
    // Convert All. Every command that needs an entry is disabled.
    const Case cases[] = {{frmMain->lstDemoFiles, {kelbo::kDemoListCommand}},
                          {frmMain->lstImageFiles, {kelbo::kConvertAllCommand}}};
    for (const Case &c : cases) {
        // Copy Path is asked for but disabled here, so the choice only records the menu and copies
        // nothing.
        MenuChoice none(kelbo::kCopyPathCommand);
        PressMenuKey(c.list);
        EXPECT_TRUE(none.Seen().shown);
        EXPECT_EQ(none.Seen().enabled, c.enabled) << none.Seen().enabled.join(u',').toStdString();
    }
}

TEST_F(BrowserMenuTest, RenameRefusesWhatItMustAndSelectsTheRenamedDemo)
{
    QListWidget *demos = frmMain->lstDemoFiles;
    // Each answer is meant to meet one check in turn: empty, a folder separator, an existing name,
    // a space the game cannot take, and finally a name accepted with its extension in another
    // case.
    RenameAnswers answers({QString(), QStringLiteral("sub/x"), QStringLiteral("b"), QStringLiteral("my demo"),
                           QStringLiteral("best.EFDEMO")});
    Choose(demos, QStringLiteral("/baseEF/demos/A.efdemo"), kelbo::kRenameCommand);
    EXPECT_EQ(answers.shownNames.first(), QStringLiteral("A")) << "the name is offered without its extension";
    EXPECT_EQ(answers.shownNames.last(), QStringLiteral("my demo")) << "a refused name is offered again";
    using kelbo::NameProblem;
    // Each warning names the file the answer would have made, with the extension appended: "b" is
    // checked as "b.efdemo", which already exists.
    EXPECT_EQ(answers.warnings,
              (QStringList{kelbo::NameProblemMessage(NameProblem::Empty, QStringLiteral(".efdemo")),
                           kelbo::NameProblemMessage(NameProblem::Separator, QStringLiteral("sub/x.efdemo")),
                           kelbo::NameProblemMessage(NameProblem::Exists, QStringLiteral("b.efdemo")),
                           kelbo::NameProblemMessage(NameProblem::UnsafeForGame, QStringLiteral("my demo.efdemo"))}));
    EXPECT_TRUE(answers.warnings[2].contains(QStringLiteral("b.efdemo")));

    EXPECT_FALSE(QFile::exists(File("baseEF/demos/A.efdemo")));
    // "best.EFDEMO" already ends in the extension regardless of case, so no second extension is
    // added.
    EXPECT_EQ(ReadBytes(File("baseEF/demos/best.EFDEMO")), QByteArray("demo"));
    EXPECT_EQ(ReadBytes(File("baseEF/demos/b.efdemo")), QByteArray("demo")) << "the existing file is untouched";
    EXPECT_EQ(kelbo::SelectedEntry(demos), QStringLiteral("/baseEF/demos/best.EFDEMO"));
    // Counting the entry proves the list holds the renamed file once and has not added it twice.
    EXPECT_EQ(Entries(demos).count(QStringLiteral("/baseEF/demos/best.EFDEMO")), 1);
    EXPECT_FALSE(Entries(demos).contains(QStringLiteral("/baseEF/demos/A.efdemo")));
}

TEST_F(BrowserMenuTest, RenameOfAScreenshotKeepsItsExtensionAndCancelChangesNothing)
{
    QListWidget *images = frmMain->lstImageFiles;
    {
        // An empty answer list rejects the first dialog, which is a cancel.
        RenameAnswers cancel({});
        Choose(images, QStringLiteral("/baseEF/screenshots/shot0001.tga"), kelbo::kRenameCommand);
        EXPECT_TRUE(QFile::exists(File("baseEF/screenshots/shot0001.tga")));
        QTest::qWait(50); // the script lapses with its object
    }
    RenameAnswers answers({QStringLiteral("my best shot")});
    Choose(images, QStringLiteral("/baseEF/screenshots/shot0001.tga"), kelbo::kRenameCommand);
    // The same space that was refused for a demo passes here with no warning.
    EXPECT_TRUE(answers.warnings.isEmpty()) << "spaces are fine outside demos";
    EXPECT_FALSE(QFile::exists(File("baseEF/screenshots/shot0001.tga")));
    // The content still matches the fixture's 640 by 480 TGA, which shows the file was moved and
    // not written again.
    EXPECT_EQ(ReadBytes(File("baseEF/screenshots/my best shot.tga")), TgaBytes(640, 480, 0x40, 0x40, 0x40));
    EXPECT_EQ(kelbo::SelectedEntry(images), QStringLiteral("/baseEF/screenshots/my best shot.tga"));
}

// A name that is not valid UTF-8 is offered as it is shown, U+FFFD for the byte that is
// not text. Accepting it unchanged renames nothing; an edit keeps that byte.
TEST_F(BrowserMenuTest, RenameOfANameThatIsNotUtf8KeepsItsBytes)
{
    // The folder is kept as native bytes so that file names that are not valid UTF-8 can be built
    // and checked without passing through QString.
    const QByteArray folder = QFile::encodeName(game_) + "/baseEF/demos/";
    // The temporary folder cannot remove names it cannot spell.
    struct RemovedAtEnd {
        QByteArrayList names;
        ~RemovedAtEnd()
        {
            // Every name the test may create is removed by its raw bytes, whether or not it
            // exists.
            for (const QByteArray &name : names)
                std::remove(name.constData());
        }
    } const written{{folder + "caf\xE9.efdemo", folder + "caf\xE9" "2.efdemo", folder + "caf\xEF\xBF\xBD.efdemo"}};
    // Writing through the native byte name puts a name on disk that is not valid UTF-8.
    WriteBytesAtNative(folder + "caf\xE9.efdemo", "demo");
    // Closing and opening the panel again lists the folder anew, so the new file appears.
    OpenPanel();
    OpenPanel();
    QListWidget *demos = frmMain->lstDemoFiles;
    const QString bad(QChar::ReplacementCharacter);
    const QString shown = QStringLiteral("/baseEF/demos/caf") + bad + QStringLiteral(".efdemo");
    // Checks for the file by its byte name with fopen, so the check does not depend on how QString
    // would spell the name.
    const auto present = [&](const QByteArray &name) {
        std::FILE *file = std::fopen((folder + name).constData(), "rb");
        if (file)
            std::fclose(file);
        return file != nullptr;
    };
    {
        // The answer is the same text the dialog offered, replacement character included.
        RenameAnswers unchanged({QStringLiteral("caf") + bad});
        Choose(demos, shown, kelbo::kRenameCommand);
        EXPECT_EQ(unchanged.shownNames, QStringList{QStringLiteral("caf") + bad});
        EXPECT_TRUE(unchanged.warnings.isEmpty()) << unchanged.warnings.join(u'\n').toStdString();
        QTest::qWait(50); // the script lapses with its object
    }
    EXPECT_TRUE(present("caf\xE9.efdemo")) << "accepting the offered name renames nothing";
    EXPECT_FALSE(present("caf\xEF\xBF\xBD.efdemo"));

    // The edit appends "2" and leaves the replacement character as shown. The file must keep its
    // original byte at that place, not the character that stood in for it.
    RenameAnswers edited({QStringLiteral("caf") + bad + QStringLiteral("2")});
    Choose(demos, shown, kelbo::kRenameCommand);
    EXPECT_FALSE(present("caf\xE9.efdemo"));
    EXPECT_TRUE(present("caf\xE9" "2.efdemo")) << "the byte the edit did not touch is kept";
    EXPECT_FALSE(present("caf\xEF\xBF\xBD" "2.efdemo"));
    // FileNameFromBytes turns the byte path into the string the list uses for it, so the selection
    // is compared in the same form.
    EXPECT_EQ(kelbo::SelectedEntry(demos), kelbo::FileNameFromBytes("/baseEF/demos/caf\xE9" "2.efdemo"));
}

TEST_F(BrowserMenuTest, MoveToTrashAsksFirstAndUsesTheDesktopsTrash)
{
    const QString dataHome = temp_.filePath(QStringLiteral("share"));
    // Pointing XDG_DATA_HOME into the temporary folder puts the desktop trash there, where the
    // test can look into it.
    const ScopedEnv xdg("XDG_DATA_HOME", dataHome);
    QListWidget *demos = frmMain->lstDemoFiles;
    const QString entry = QStringLiteral("/baseEF/demos/b.efdemo");

    // No comes first, so the confirmation is checked without anything being removed.
    ModalAnswer no(QStringLiteral("No"));
    Choose(demos, entry, kelbo::kTrashCommand);
    EXPECT_EQ(no.Seen().title, QStringLiteral("Confirm"));
    EXPECT_EQ(no.Seen().text, kelbo::TrashConfirmMessage(File("baseEF/demos/b.efdemo")));
    EXPECT_TRUE(QFile::exists(File("baseEF/demos/b.efdemo")));

    ModalAnswer yes(QStringLiteral("Yes"));
    Choose(demos, entry, kelbo::kTrashCommand);
    EXPECT_TRUE(yes.Seen().shown);
    EXPECT_FALSE(QFile::exists(File("baseEF/demos/b.efdemo")));
    // The file moves into Trash/files, and a matching .trashinfo file in Trash/info records it.
    EXPECT_EQ(ReadBytes(dataHome + QStringLiteral("/Trash/files/b.efdemo")), QByteArray("demo"));
    EXPECT_TRUE(QFile::exists(dataHome + QStringLiteral("/Trash/info/b.efdemo.trashinfo")));
    EXPECT_FALSE(Entries(demos).contains(entry));
    EXPECT_EQ(Entries(demos).size(), 3);
}

TEST_F(BrowserMenuTest, WithoutATrashNothingIsDeleted)
{
    // The trash would have to go below a file: it cannot be made.
    WriteBytes(temp_.filePath(QStringLiteral("notafolder")), "x");
    // notafolder is a plain file, so no trash folder can be created below it.
    const ScopedEnv xdg("XDG_DATA_HOME", temp_.filePath(QStringLiteral("notafolder/share")));
    const QStringList before = Entries(frmMain->lstImageFiles);

    std::unique_ptr<ModalAnswer> warning;
    // The empty text leaves the confirmation to the callback. It arms the OK answer for the
    // warning before pressing Yes, because that warning appears modally inside the Yes click and
    // would block if nothing waited for it.
    ModalAnswer yes(QString(), [&](QWidget *box) {
        warning = std::make_unique<ModalAnswer>(QStringLiteral("OK"));
        Press(box, QStringLiteral("Yes"));
    });
    Choose(frmMain->lstImageFiles, QStringLiteral("/baseEF/screenshots/shot0001.tga"), kelbo::kTrashCommand);
    ASSERT_TRUE(warning);
    EXPECT_EQ(warning->Seen().title, QStringLiteral("Warning"));
    EXPECT_EQ(warning->Seen().text, kelbo::NoTrashMessage(File("baseEF/screenshots/shot0001.tga")));
    EXPECT_EQ(ReadBytes(File("baseEF/screenshots/shot0001.tga")), TgaBytes(640, 480, 0x40, 0x40, 0x40));
    // No fallback trash was made in the game folder or in the current folder.
    EXPECT_FALSE(QDir(game_).exists(QStringLiteral("files"))) << "nothing was moved beside the program either";
    EXPECT_FALSE(QDir().exists(QStringLiteral("files")));
    EXPECT_EQ(Entries(frmMain->lstImageFiles), before);
}

// Right-clicks `entry` and chooses `command`, after `change` ran while the menu was open:
// the file system changed under the entry before the lists could follow it.
void ChooseAfterChange(QListWidget *list, const QString &entry, const QString &command,
                       const std::function<void()> &change)
{
    // The flag is shared because the callback is copied into AnswerNext and runs later, inside the
    // right click; a shared pointer lets this function read what the copy set.
    auto chosen = std::make_shared<bool>(false);
    // The callback fires when the menu becomes the active popup, waiting up to five seconds for
    // it.
    AnswerNext([] { return qobject_cast<QMenu *>(QApplication::activePopupWidget()); }, 5000,
               [=](QWidget *shown) {
                   auto *menu = static_cast<QMenu *>(shown);
                   // The change runs while the menu is open, so the command acts on an entry whose
                   // file already changed before the list could follow.
                   change();
                   for (QAction *action : menu->actions()) {
                       if (action->text() == command) {
                           *chosen = true;
                           // The action is clicked at the center of its geometry, as a user would
                           // choose it.
                           QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
                           return;
                       }
                   }
                   // If the menu has no such command, it is closed so it cannot block, and the
                   // expectation below reports the failure.
                   menu->close();
               });
    RightClickEntry(list, entry);
    EXPECT_TRUE(*chosen) << "no " << command.toStdString() << " on " << entry.toStdString();
}

// Rename and Move to Trash on an entry whose file went a moment ago say so, on a line
// below the message, instead of only that they failed.
TEST_F(BrowserMenuTest, FileCommandsSayWhyTheyFailed)
{
    const ScopedEnv xdg("XDG_DATA_HOME", temp_.filePath(QStringLiteral("share")));
    QListWidget *demos = frmMain->lstDemoFiles;
    const QString gone = QStringLiteral("The file is no longer there: it was moved or deleted outside Kelbo.");

    // Rename and Move to Trash of a demo deleted meanwhile.
    {
        RenameAnswers answers({QStringLiteral("c")});
        ChooseAfterChange(demos, QStringLiteral("/baseEF/demos/b.efdemo"), kelbo::kRenameCommand,
                          [&] { ASSERT_TRUE(QFile::remove(File("baseEF/demos/b.efdemo"))); });
        ASSERT_EQ(answers.warnings.size(), 1);
        // The message carries the system's reason for the missing file, followed by a second line
        // that explains it.
        EXPECT_EQ(answers.warnings[0],
                  kelbo::RenameFailedMessage(File("baseEF/demos/b.efdemo"), ENOENT) + QStringLiteral("\n") + gone);
    }
    {
        QStringList texts;
        // The first box, the confirmation, gets Yes and the failure box after it gets OK. A window
        // that is not a message box adds an empty text, so the count still stays in step.
        ModalScript answers([&](QWidget *w) {
            auto *box = qobject_cast<QMessageBox *>(w);
            texts << (box ? box->text() : QString());
            Press(w, texts.size() == 1 ? QStringLiteral("Yes") : QStringLiteral("OK"));
        });
        ChooseAfterChange(demos, QStringLiteral("/baseEF/demos/A.efdemo"), kelbo::kTrashCommand,
                          [&] { ASSERT_TRUE(QFile::remove(File("baseEF/demos/A.efdemo"))); });
        // The failure box follows the confirmation asynchronously, so the test waits until both
        // texts are in.
        ASSERT_TRUE(QTest::qWaitFor([&] { return texts.size() == 2; }));
        EXPECT_EQ(texts[1], kelbo::TrashFailedMessage(File("baseEF/demos/A.efdemo")) + QStringLiteral("\n") + gone);
    }
}

TEST_F(BrowserMenuTest, ScreenshotMenuViewsAndConvertsAsTheViewerDoes)
{
    QListWidget *images = frmMain->lstImageFiles;
    const QString shot = QStringLiteral("/baseEF/screenshots/shot0001.tga");

    // The viewer is closed with Escape once shown. Its title is checked afterwards.
    ModalAnswer viewer(QString(), [](QWidget *w) { QTest::keyClick(w, Qt::Key_Escape); });
    const MenuSeen offered = Choose(images, shot, kelbo::kViewCommand);
    EXPECT_EQ(offered.enabled, (QStringList{kelbo::kViewCommand, kelbo::kConvertCommand, kelbo::kRenameCommand,
                                            kelbo::kTrashCommand, kelbo::kOpenFolderCommand,
                                            kelbo::kShowInFolderCommand, kelbo::kCopyPathCommand,
                                            kelbo::kConvertAllCommand}));
    // The viewer's title is the full path: game_ followed by the entry, which starts with a slash.
    EXPECT_EQ(viewer.Seen().title, game_ + shot);
    const QImage preview = frmMain->imgPreview->Picture().toImage();
    // The fixture's shot has one fill color, so the center pixel proves the preview shows the shot
    // the right click selected.
    EXPECT_EQ(preview.pixelColor(preview.width() / 2, preview.height() / 2), QColor(0x40, 0x40, 0x40))
        << "the right click previews the shot it selects";

    ModalAnswer info(QStringLiteral("OK"));
    Choose(images, shot, kelbo::kConvertCommand);
    const QString jpeg = File("baseEF/screenshots/shot0001.jpg");
    EXPECT_EQ(info.Seen().title, QStringLiteral("Information"));
    EXPECT_EQ(info.Seen().text, QStringLiteral("Image converted and saved as: \n\n") + jpeg);
    const QByteArray written = ReadBytes(jpeg);
    // A JPEG starts with these three bytes.
    EXPECT_TRUE(written.startsWith(QByteArray("\xFF\xD8\xFF", 3)));
    EXPECT_TRUE(Entries(images).contains(QStringLiteral("/baseEF/screenshots/shot0001.jpg")));
    EXPECT_EQ(kelbo::SelectedEntry(images), shot) << "the converted shot stays selected";

    // A second time asks first; No leaves the JPEG alone.
    ModalAnswer confirm(QStringLiteral("No"));
    Choose(images, shot, kelbo::kConvertCommand);
    // The second conversion finds shot0001.jpg and asks before overwriting. No leaves its bytes as
    // the first conversion wrote them.
    EXPECT_EQ(confirm.Seen().text, QStringLiteral("File already exists!\n\nOverwrite?"));
    EXPECT_EQ(ReadBytes(jpeg), written);

    // A JPEG is not converted; a damaged TGA says so as the viewer does.
    const MenuSeen forJpeg = Choose(images, QStringLiteral("/baseEF/screenshots/shot0001.jpg"), QString());
    EXPECT_TRUE(forJpeg.disabled.contains(kelbo::kConvertCommand));
    ModalAnswer error(QStringLiteral("OK"));
    Choose(images, QStringLiteral("/baseEF/screenshots/damaged.tga"), kelbo::kConvertCommand);
    EXPECT_EQ(error.Seen().text, kelbo::ImageOpenErrorMessage(File("baseEF/screenshots/damaged.tga")));
    EXPECT_FALSE(QFile::exists(File("baseEF/screenshots/damaged.jpg")));
}

// Whether the file is a whole JPEG: its start and its end marker.
bool IsWholeJpeg(const QByteArray &bytes)
{
    // Both markers are needed: a file cut short keeps its start but not its end marker.
    return bytes.startsWith(QByteArray("\xFF\xD8\xFF", 3)) && bytes.endsWith(QByteArray("\xFF\xD9", 2));
}

// Hidden files the conversion may have left in a folder (its temporary files).
QStringList HiddenFiles(const QString &folder)
{
    // QDir::Hidden adds hidden files to the normal ones, so the regular expression keeps only the
    // names that start with a dot.
    return QDir(folder).entryList(QDir::Files | QDir::Hidden).filter(QRegularExpression(QStringLiteral("^\\.")));
}

// Answers the convert-all dialogs: the progress dialog is watched (and cancelled once
// `cancelAfter` files are done, when given); the closing box is answered with OK.
class ConvertAllAnswers {
public:
    // With a cancelAfter of -1 nothing is ever cancelled. With 1, Cancel is pressed once when the
    // progress value first reaches 1, so conversion stops while the second file is at hand.
    explicit ConvertAllAnswers(int cancelAfter = -1)
        : script_([this, cancelAfter](QWidget *w) {
              if (auto *progress = qobject_cast<QProgressDialog *>(w)) {
                  // Each distinct label is kept once, in the order it was first seen.
                  if (!labels.contains(progress->labelText()))
                      labels << progress->labelText();
                  // The cancelled flag makes sure Cancel is pressed only once.
                  if (cancelAfter >= 0 && !cancelled && progress->value() >= cancelAfter) {
                      cancelled = true;
                      Press(progress, QStringLiteral("Cancel"));
                  }
              } else if (auto *box = qobject_cast<QMessageBox *>(w)) {
                  // The closing box's title and text are kept for the test to compare, then the
                  // box is answered with OK.
                  summaryTitle = box->windowTitle();
                  summary = box->text();
                  Press(box, QStringLiteral("OK"));
              } else {
                  w->close();
              }
          })
    {
    }
    QStringList labels;
    bool cancelled = false;
    QString summaryTitle;
    QString summary;

private:
    ModalScript script_;
};

TEST_F(BrowserMenuTest, ConvertAllSkipsExistingJpegsNamesFailuresAndListsTheResult)
{
    // shot0002.tga gets a JPEG beside it, which Convert All must skip. SHOT0003.TGA, in capitals
    // and in another mod, must still be converted.
    WriteBytes(File("baseEF/screenshots/shot0002.tga"), TgaBytes(32, 16, 0, 0, 0xFF));
    WriteBytes(File("baseEF/screenshots/shot0002.jpg"), "an older JPEG");
    WriteBytes(File("mymod/screenshots/SHOT0003.TGA"), TgaBytes(48, 32, 0, 0xFF, 0));
    OpenPanel();
    // Shown as the fixture's other tests open it again, so the new files are listed.
    OpenPanel(); // closed and opened again: listed anew
    QListWidget *images = frmMain->lstImageFiles;

    ConvertAllAnswers answers;
    const MenuSeen offered =
        Choose(images, QStringLiteral("/baseEF/screenshots/shot0002.jpg"), kelbo::kConvertAllCommand);
    EXPECT_TRUE(offered.enabled.contains(kelbo::kConvertAllCommand));
    EXPECT_EQ(answers.summaryTitle, QStringLiteral("Information"));
    const QString damaged = File("baseEF/screenshots/damaged.tga");
    // Two files converted (shot0001 and SHOT0003), one skipped (shot0002) and one failed
    // (damaged.tga), which is named under the counts.
    EXPECT_TRUE(answers.summary.startsWith(QStringLiteral("Converted: 2\nSkipped (a JPEG was there): 1\nFailed: 1\n\n")
                                           + damaged + QStringLiteral("\n")))
        << answers.summary.toStdString();
    for (const QString &label : answers.labels)
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^[1-3] of 3\n/")).match(label).hasMatch()) << label.toStdString();

    EXPECT_TRUE(IsWholeJpeg(ReadBytes(File("baseEF/screenshots/shot0001.jpg"))));
    // The JPEG keeps the TGA's base name in its case but takes a lowercase extension.
    EXPECT_TRUE(IsWholeJpeg(ReadBytes(File("mymod/screenshots/SHOT0003.jpg"))));
    EXPECT_EQ(ReadBytes(File("baseEF/screenshots/shot0002.jpg")), QByteArray("an older JPEG")) << "never replaced";
    EXPECT_FALSE(QFile::exists(File("baseEF/screenshots/damaged.jpg")));
    // No hidden temporary file from the conversion is left behind.
    EXPECT_TRUE(HiddenFiles(File("baseEF/screenshots")).isEmpty());
    for (const char *entry : {"/baseEF/screenshots/shot0001.jpg", "/mymod/screenshots/SHOT0003.jpg"})
        EXPECT_TRUE(Entries(images).contains(QString::fromLatin1(entry))) << entry;
    // The selection stays on the entry that was right-clicked.
    EXPECT_EQ(kelbo::SelectedEntry(images), QStringLiteral("/baseEF/screenshots/shot0002.jpg"));
}

// A screenshot the game is still writing ends early: it is left without a JPEG (which
// a later batch would take for done), named in the summary, and converted by the next
// batch once it is whole.
TEST_F(BrowserMenuTest, ConvertAllLeavesAScreenshotThatEndsEarlyForALaterRun)
{
    const QByteArray whole = TgaBytes(320, 200, 0x30, 0x90, 0x30);
    // Only the first half of the TGA is written, so the picture ends early.
    WriteBytes(File("baseEF/screenshots/growing.tga"), whole.left(whole.size() / 2));
    // A JPEG beside damaged.tga makes it a skip, not a failure, so only the short file is counted
    // as incomplete.
    WriteBytes(File("baseEF/screenshots/damaged.jpg"), "the damaged one is not at issue");
    OpenPanel();
    OpenPanel();
    {
        ConvertAllAnswers answers;
        Choose(frmMain->lstImageFiles, QStringLiteral("/baseEF/screenshots/shot0001.tga"), kelbo::kConvertAllCommand);
        const QString growing = File("baseEF/screenshots/growing.tga");
        // Worked counts: shot0001 converted, damaged skipped, growing left incomplete; nothing
        // failed.
        EXPECT_TRUE(answers.summary.startsWith(QStringLiteral("Converted: 1\nSkipped (a JPEG was there): 1\nFailed: 0\n"
                                                              "Incomplete, left for a later run: 1\n\n")
                                               + growing + QStringLiteral("\nThe file ends before its picture does")))
            << answers.summary.toStdString();
        QTest::qWait(50); // the script lapses with its object
    }
    EXPECT_FALSE(QFile::exists(File("baseEF/screenshots/growing.jpg")));
    EXPECT_TRUE(HiddenFiles(File("baseEF/screenshots")).isEmpty());

    WriteBytes(File("baseEF/screenshots/growing.tga"), whole);
    ConvertAllAnswers again;
    Choose(frmMain->lstImageFiles, QStringLiteral("/baseEF/screenshots/shot0001.tga"), kelbo::kConvertAllCommand);
    // On the second run growing is the only one converted. shot0001, which now has a JPEG, and
    // damaged are skipped, making two.
    EXPECT_EQ(again.summary, QStringLiteral("Converted: 1\nSkipped (a JPEG was there): 2\nFailed: 0"));
    EXPECT_TRUE(IsWholeJpeg(ReadBytes(File("baseEF/screenshots/growing.jpg"))));
}

TEST_F(BrowserMenuTest, ConvertAllCancelledInTheMiddleLeavesNoPartialJpeg)
{
    constexpr int kShots = 8;
    // Eight full-HD shots make the batch last long enough to cancel it in the middle.
    const QByteArray fullHd = TgaBytes(1920, 1080, 0x20, 0x60, 0xA0);
    for (int i = 1; i <= kShots; ++i)
        WriteBytes(File("baseEF/many/") + QStringLiteral("many%1.tga").arg(i), fullHd);
    OpenPanel();
    OpenPanel();

    ConvertAllAnswers answers(1); // Cancel while the second file is at hand
    Choose(frmMain->lstImageFiles, QStringLiteral("/baseEF/many/many1.tga"), kelbo::kConvertAllCommand);
    ASSERT_TRUE(answers.cancelled);
    ASSERT_FALSE(answers.labels.isEmpty());
    // The 10 counts the eight shots written here plus the screenshots folder's shot0001.tga and
    // damaged.tga.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d+ of 10\n/")).match(answers.labels.first()).hasMatch())
        << answers.labels.first().toStdString();
    const QRegularExpression counts(QStringLiteral("^Converted: (\\d+)\n.*\nNot converted \\(cancelled\\): (\\d+)"),
                                    QRegularExpression::DotMatchesEverythingOption);
    const QRegularExpressionMatch match = counts.match(answers.summary);
    ASSERT_TRUE(match.hasMatch()) << answers.summary.toStdString();
    // A positive count of files not converted shows that the cancel came before the end of the
    // batch.
    EXPECT_GT(match.captured(2).toInt(), 0) << "cancelled before the end";

    // Every JPEG there is whole; nothing partial and no temporary file is left.
    int whole = 0;
    for (int i = 1; i <= kShots; ++i) {
        const QString jpeg = File("baseEF/many/") + QStringLiteral("many%1.jpg").arg(i);
        if (QFile::exists(jpeg)) {
            EXPECT_TRUE(IsWholeJpeg(ReadBytes(jpeg))) << jpeg.toStdString();
            ++whole;
        }
    }
    EXPECT_TRUE(HiddenFiles(File("baseEF/many")).isEmpty()) << HiddenFiles(File("baseEF/many")).join(u',').toStdString();
    // Each converted file must have left a whole JPEG. The bool adds one when shot0001.jpg was
    // made, so the sum equals the summary's Converted count.
    EXPECT_EQ(QFileInfo::exists(File("baseEF/screenshots/shot0001.jpg")) + whole, match.captured(1).toInt());
}

// The tooltip the list shows for `entry` when the pointer rests on it.
QString ToolTipOf(QListWidget *list, const QString &entry)
{
    const QList<QListWidgetItem *> found = list->findItems(entry, Qt::MatchExactly);
    // Returns an empty string unless exactly one entry matches, so a missing entry fails the text
    // checks that follow.
    if (found.size() != 1)
        return QString();
    const QPoint at = list->visualItemRect(found.first()).center();
    // A ToolTip help event sent to the viewport is what resting the pointer there makes the list
    // receive; its position is in viewport coordinates.
    QHelpEvent hover(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
    QApplication::sendEvent(list->viewport(), &hover);
    const QString text = QToolTip::text();
    // Hiding the tooltip clears it, so the next call cannot read this one's text.
    QToolTip::hideText();
    return text;
}

TEST_F(BrowserMenuTest, ToolTipNamesSizeTimeAndPictureSize)
{
    QListWidget *images = frmMain->lstImageFiles;
    const QString text = ToolTipOf(images, QStringLiteral("/baseEF/screenshots/shot0001.tga"));
    EXPECT_TRUE(text.contains(QStringLiteral("Picture: 640 \u00D7 480 pixels"))) << text.toStdString();
    // The time is formatted with the system locale's short format, as the tooltip is expected to
    // show it.
    EXPECT_TRUE(text.contains(QLocale::system().toString(QFileInfo(File("baseEF/screenshots/shot0001.tga")).lastModified(),
                                                         QLocale::ShortFormat)))
        << text.toStdString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Size: 921.6 kB"))) << text.toStdString();

    // A damaged file's header bytes make no picture size up.
    WriteBytes(File("baseEF/screenshots/garbage.tga"), "\x01\x02\x03 this is text and no picture at all");
    OpenPanel();
    OpenPanel();
    const QString garbage = ToolTipOf(images, QStringLiteral("/baseEF/screenshots/garbage.tga"));
    EXPECT_TRUE(garbage.endsWith(QStringLiteral("\nThis file is not a picture this program can show."))) << garbage.toStdString();
    // No picture size is shown for such a file.
    EXPECT_FALSE(garbage.contains(QStringLiteral("pixels"))) << garbage.toStdString();
}

} // namespace

#include "browser_menus_test.moc"
