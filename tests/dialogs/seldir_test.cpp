// The directory dialog on a folder tree made for each test, used through its list,
// its keys and its buttons.

#include "dialogs/seldir.h"
#include "tests/common/modal.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <memory>
#include <unistd.h>

namespace {

using kelbo::test::ModalAnswer;

class DirSelect : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(tree_.isValid());
        // Resolving links here matters because the dialog's Directory() and QDir::currentPath()
        // report the real path, and a temporary folder reached through a link would otherwise
        // never compare equal.
        root_ = QFileInfo(tree_.path()).canonicalFilePath();
        // Five folders are made in mixed letter case, with one hidden folder and one nested
        // folder, so the listing test can check sorting, hidden entries and the depth of the list.
        for (const char *folder : {"alpha/inner", "Beta", ".hidden", "gamma", "locked"})
            ASSERT_TRUE(QDir(root_).mkpath(QString::fromLatin1(folder)));
        // Opening the file for writing creates it empty, and it is closed when `file` leaves
        // scope; it is there only to prove that files are left out of the list.
        QFile file(root_ + QStringLiteral("/notes.txt")); // files are not listed
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The test's working directory is saved for TearDown, and the tree is made current before
        // the form is built, because the dialog opens on the current directory.
        savedCwd_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(root_));
        form_ = std::make_unique<TfrmDirSelect>();
        // `list_` is a plain pointer into `form_`, so it is valid only while `form_` lives.
        list_ = form_->DirectoryListBox1;
    }

    void TearDown() override
    {
        form_.reset();
        // A test may have taken every right from "locked", so owner rights are given back before
        // `tree_` is destroyed after TearDown and removes the tree.
        QFile::setPermissions(Path("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QDir::setCurrent(savedCwd_);
    }

    QString Path(const char *relative) const { return root_ + QLatin1Char('/') + QLatin1String(relative); }

    // The search compares the full path stored under kPathRole, not the shown text, which is
    // indented. It returns nullptr when the folder is not listed, and tests use that to check that
    // an entry is absent.
    QListWidgetItem *ItemFor(const QString &path) const
    {
        for (int row = 0; row < list_->count(); ++row)
            if (list_->item(row)->data(TDirectoryListBox::kPathRole).toString() == path)
                return list_->item(row);
        return nullptr;
    }

    QStringList Paths() const
    {
        QStringList paths;
        for (int row = 0; row < list_->count(); ++row)
            paths << list_->item(row)->data(TDirectoryListBox::kPathRole).toString();
        return paths;
    }

    // What a user's mouse sends for a click and for a double click on an entry.
    void Click(QListWidgetItem *item)
    {
        const QPoint at = list_->visualItemRect(item).center();
        QTest::mouseClick(list_->viewport(), Qt::LeftButton, {}, at);
    }
    // A real double click arrives as press, release, double-click, release. Sending all four lets
    // handlers tied to either the press or the double-click event see what a user makes.
    void DoubleClick(QListWidgetItem *item)
    {
        const QPoint at = list_->visualItemRect(item).center();
        QTest::mousePress(list_->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list_->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list_->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list_->viewport(), Qt::LeftButton, {}, at);
    }

    // Waiting for exposure makes visualItemRect give on-screen positions and lets mouse events
    // reach the viewport.
    void ShowForm()
    {
        form_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form_.get()));
    }

    // Members are destroyed in reverse order, so `tree_`, declared first, outlives `form_`.
    QTemporaryDir tree_;
    QString root_;
    QString savedCwd_;
    std::unique_ptr<TfrmDirSelect> form_;
    TDirectoryListBox *list_ = nullptr;
};

TEST_F(DirSelect, StartsAtCurrentDirectoryWithPathThenSortedSubFolders)
{
    EXPECT_FALSE(form_->Cancelled);
    EXPECT_EQ(form_->Directory(), root_);

    QStringList expected{QStringLiteral("/")};
    QString walked;
    // Each ancestor is built by appending one part. For example, a root of /tmp/x gives "/",
    // "/tmp" and "/tmp/x"; the last of these is the current row.
    for (const QString &part : root_.split(QLatin1Char('/'), Qt::SkipEmptyParts))
        expected << (walked += QLatin1Char('/') + part);
    const int currentRow = expected.size() - 1;
    // Hidden folders included, letter case ignored, files left out.
    for (const char *sub : {".hidden", "alpha", "Beta", "gamma", "locked"})
        expected << Path(sub);
    EXPECT_EQ(Paths(), expected);
    EXPECT_EQ(list_->item(0)->text(), QStringLiteral("/"));
    EXPECT_EQ(list_->currentRow(), currentRow);
    // Deeper entries are set in further.
    auto indent = [&](int row) {
        const QString text = list_->item(row)->text();
        // The indent is the count of blank characters that trimmed() strips from the shown text.
        return text.size() - text.trimmed().size();
    };
    // Ancestors sit left of the current folder, children sit right of it, and the first and last
    // child share one depth.
    EXPECT_LT(indent(0), indent(currentRow));
    EXPECT_LT(indent(currentRow), indent(currentRow + 1));
    EXPECT_EQ(indent(currentRow + 1), indent(list_->count() - 1));
}

TEST_F(DirSelect, ModalShowingEndsByOkCancelOrEscape)
{
    struct Case {
        const char *name;
        const char *press; // button text; empty: Escape on the focused control
        bool cancelled;
    };
    const Case cases[] = {
        {"Cancel", "Cancel", true},
        {"OK", "OK", false},
        {"Escape", "", true},
        {"OK after Escape", "OK", false},
    };
    // exec's return value is recorded from the first showing and must match on every later one, so
    // callers have to read Cancelled rather than the result to learn the choice.
    int firstResult = -1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        bool listHadFocus = false;
        const QString press = QString::fromLatin1(c.press);
        ModalAnswer answer(QString(), [&](QWidget *w) {
            // The window system activates the dialog a moment after it shows; the list
            // has the focus once it is active.
            listHadFocus = QTest::qWaitFor([&] { return QApplication::focusWidget() == list_; }, 2000);
            if (press.isEmpty()) {
                // Escape goes to the focused widget when there is one and otherwise to the dialog,
                // so the showing still ends if focus never arrived; listHadFocus then reports
                // that.
                QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_Escape);
                return;
            }
            // Buttons are matched by their shown text, and every match is clicked.
            for (auto *b : w->findChildren<QPushButton *>())
                if (b->text() == press)
                    b->click();
        });
        const int result = form_->exec();
        ASSERT_TRUE(answer.Seen().shown);
        EXPECT_EQ(answer.Seen().title, QStringLiteral("Select a directory"));
        EXPECT_TRUE(listHadFocus);
        EXPECT_EQ(form_->Cancelled, c.cancelled);
        // Nothing moved, so the folder shown at opening is the one returned.
        EXPECT_EQ(form_->Directory(), root_);
        if (firstResult < 0)
            firstResult = result;
        EXPECT_EQ(result, firstResult) << "OK and Cancel end alike";
    }
}

TEST_F(DirSelect, ShowingEndedWithoutItsButtonsCountsAsCancelled)
{
    // Only OK accepts. A showing that ends another way (the program ending while the
    // dialog is open) must not hand its folder to the caller as chosen.
    {
        // A first showing ends with OK, so Cancelled is false. The second check therefore sees a
        // change made by the hidden showing, not a value left over.
        ModalAnswer ok(QStringLiteral("OK"));
        form_->exec();
        ASSERT_TRUE(ok.Seen().shown);
        ASSERT_FALSE(form_->Cancelled);
    }
    // Hiding the window ends exec without either button being pressed.
    ModalAnswer ended(QString(), [](QWidget *w) { w->hide(); });
    form_->exec();
    ASSERT_TRUE(ended.Seen().shown);
    EXPECT_TRUE(form_->Cancelled);
}

TEST_F(DirSelect, SingleClickHighlightsOnly)
{
    ShowForm();
    QListWidgetItem *alpha = ItemFor(Path("alpha"));
    ASSERT_NE(alpha, nullptr);
    // A click only makes the entry current. Directory() and the working directory stay at the root
    // even after OK.
    Click(alpha);
    EXPECT_EQ(list_->currentItem(), alpha);
    form_->cmdOK->click();
    EXPECT_FALSE(form_->Cancelled);
    EXPECT_EQ(form_->Directory(), root_);
    EXPECT_EQ(QDir::currentPath(), root_);
}

TEST_F(DirSelect, DoubleClickAndEnterOpenAndChangeCurrentDirectory)
{
    ShowForm();
    DoubleClick(ItemFor(Path("alpha")));
    EXPECT_EQ(form_->Directory(), Path("alpha"));
    EXPECT_EQ(QDir::currentPath(), Path("alpha"));
    // After opening alpha, the list holds alpha's children and no longer holds its siblings.
    EXPECT_NE(ItemFor(Path("alpha/inner")), nullptr);
    EXPECT_EQ(ItemFor(Path("Beta")), nullptr);

    // Back up by the entry of the parent, then down again with each Enter key.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(testing::Message() << "key " << key);
        // The root folder's entry is now a parent row, and a double click on it goes back up.
        DoubleClick(ItemFor(root_));
        ASSERT_EQ(form_->Directory(), root_);
        // setCurrentItem moves the highlight without opening the folder. Both Return and the
        // keypad's Enter must then open it.
        list_->setCurrentItem(ItemFor(Path("Beta")));
        QTest::keyClick(list_, key);
        EXPECT_EQ(form_->Directory(), Path("Beta"));
        EXPECT_EQ(QDir::currentPath(), Path("Beta"));
        EXPECT_TRUE(form_->isVisible()) << "Enter must not end the dialog";
    }
    form_->cmdOK->click();
    EXPECT_EQ(form_->Directory(), Path("Beta"));
}

TEST_F(DirSelect, RootIsReturnedWithItsSeparator)
{
    ShowForm();
    DoubleClick(list_->item(0));
    // Opening the first row yields "/" itself, not an empty string.
    EXPECT_EQ(form_->Directory(), QStringLiteral("/"));
    EXPECT_EQ(QDir::currentPath(), QStringLiteral("/"));

    // The drive box leads to a volume's root as well; the root file system is first.
    ASSERT_GE(form_->DriveComboBox1->count(), 1);
    EXPECT_EQ(form_->DriveComboBox1->itemData(0).toString(), QStringLiteral("/"));
    // The list is moved away from the root first, so choosing the first drive is seen to bring it
    // back. The handler is called directly because index 0 may already be the current index.
    form_->DirectoryListBox1->SetDirectory(Path("gamma"));
    form_->DriveComboBox1->setCurrentIndex(0);
    form_->DriveComboBox1Change();
    EXPECT_EQ(form_->Directory(), QStringLiteral("/"));
}

TEST_F(DirSelect, UnreadableFolderShowsErrorBoxAndListStays)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads every folder, so none can be made unreadable";
    struct Case {
        const char *name;
        QFile::Permissions permissions;
    };
    const Case cases[] = {
        {"no rights", {}},
        {"listable but not enterable", QFile::ReadOwner},
    };
    ShowForm();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // ASSERT stops the case when permissions cannot be changed, instead of letting it pass on
        // a folder that is still readable.
        ASSERT_TRUE(QFile::setPermissions(Path("locked"), c.permissions));
        ModalAnswer answer(QStringLiteral("OK"));
        DoubleClick(ItemFor(Path("locked")));
        ASSERT_TRUE(answer.Seen().shown);
        EXPECT_EQ(answer.Seen().title, QStringLiteral("Kelbo Demo Recorder"));
        EXPECT_EQ(answer.Seen().text, QStringLiteral("File access denied.\n") + Path("locked") +
                                          QStringLiteral("\nKelbo needs read access to the folder ") + Path("locked") +
                                          QLatin1Char('.'));
        EXPECT_EQ(form_->Directory(), root_);
        EXPECT_EQ(QDir::currentPath(), root_);
        EXPECT_NE(ItemFor(Path("locked")), nullptr);
    }
}

TEST_F(DirSelect, FormHasNoCloseButtonAndTabsListDriveOkCancel)
{
    EXPECT_EQ(form_->windowTitle(), QStringLiteral("Select a directory"));
    EXPECT_EQ(form_->size(), QSize(331, 281));
    EXPECT_FALSE(form_->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(form_->windowFlags() & Qt::WindowSystemMenuHint);
    EXPECT_TRUE(form_->windowFlags() & Qt::WindowStaysOnTopHint);
    QWidget *w = list_;
    for (QWidget *next : {static_cast<QWidget *>(form_->DriveComboBox1), static_cast<QWidget *>(form_->cmdOK),
                          static_cast<QWidget *>(form_->cmdCancel)}) {
        w = w->nextInFocusChain();
        // Widgets that take no focus, and widgets whose parent is not the form itself (such as the
        // list's viewport), are skipped. This leaves only the form's own controls in tab order.
        while (w->focusPolicy() == Qt::NoFocus || w->parentWidget() != form_.get())
            w = w->nextInFocusChain();
        EXPECT_EQ(w, next);
    }
}

} // namespace
