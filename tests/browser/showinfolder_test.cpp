// Show in Folder: the file manager is asked on the session bus to select the file, and
// the folder is opened instead when it cannot be asked or refuses. Every case runs on a
// session bus of the tests' own, with a file manager of theirs or none.

#include "base/filename.h"
#include "browser/filecommands.h"
#include "browser/showinfolder.h"
#include "tests/browser/fixtures.h"
#include "tests/common/modal.h"
#include "tests/common/sessionbus.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>

namespace kelbo {
namespace {

using namespace test;

// Records the folders it is asked to open, and opens them or not.
struct Opener {
    QList<QUrl> opened;
    bool succeeds = true;
    FolderOpener Get()
    {
        return [this](const QUrl &folder) {
            opened << folder;
            return succeeds;
        };
    }
};

TEST(ShowInFolder, FileManagerGetsTheFileAsAUrlNamingEveryByte)
{
    FakeFileManager fileManager;
    struct Case {
        const char *name; // bytes
    };
    static const Case cases[] = {
        {"shot0001.tga"},
        {"my shot #1 100%.tga"},  // characters that a URL must escape
        {"caf\xE9.tga"},          // not UTF-8: the byte itself, escaped
        {"\xC3\xA9t\xC3\xA9.jpg"}, // UTF-8
    };
    GameFolder game;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        fileManager.calls.clear();
        const QString path = FileNameFromBytes(QFile::encodeName(game.Path()) + "/baseEF/" + c.name);
        Opener opener;
        ShowInFolder(nullptr, path, opener.Get());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.calls.empty(); }, 5000));
        const FakeFileManager::Call &call = fileManager.calls.front();
        EXPECT_EQ(call.signature, QStringLiteral("ass"));
        ASSERT_EQ(call.uris.size(), 1);
        const QString uri = call.uris.front();
        EXPECT_TRUE(uri.startsWith(QStringLiteral("file:///"))) << uri.toStdString();
        EXPECT_EQ(QByteArray::fromPercentEncoding(uri.mid(7).toLatin1()), FileNameBytes(path));
        EXPECT_FALSE(uri.contains(QLatin1Char(' ')) || uri.contains(QLatin1Char('#')));
        EXPECT_EQ(call.startupId, QString());
        QTest::qWait(50); // the file manager's answer, which opens nothing more
        EXPECT_TRUE(opener.opened.isEmpty());
    }
}

TEST(ShowInFolder, WithoutAFileManagerOrWhenItRefusesTheFolderOpens)
{
    GameFolder game;
    const QString folder = game.File(QStringLiteral("baseEF/screenshots"));
    const QString path = folder + QStringLiteral("/shot0001.tga");
    for (const bool present : {false, true}) {
        SCOPED_TRACE(present ? "refused" : "absent");
        PrivateSessionBusAddress();
        std::unique_ptr<FakeFileManager> fileManager;
        if (present) {
            fileManager = std::make_unique<FakeFileManager>();
            fileManager->refuse = true;
        }
        Opener opener;
        ShowInFolder(nullptr, path, opener.Get());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !opener.opened.isEmpty(); }, 5000));
        EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(folder)});
        if (fileManager) {
            EXPECT_EQ(fileManager->calls.size(), 1u);
        }
    }
}

TEST(ShowInFolder, AFolderThatCannotBeOpenedIsTold)
{
    PrivateSessionBusAddress();
    GameFolder game;
    const QString folder = game.File(QStringLiteral("baseEF/screenshots"));
    test::MakeFolder(folder); // there: the desktop's refusal is what is told
    Opener opener;
    opener.succeeds = false;
    ModalAnswer warning(QStringLiteral("OK"));
    ShowInFolder(nullptr, folder + QStringLiteral("/shot0001.tga"), opener.Get());
    ASSERT_TRUE(QTest::qWaitFor([&] { return warning.Seen().shown; }, 5000));
    EXPECT_EQ(warning.Seen().title, QStringLiteral("Warning"));
    EXPECT_EQ(warning.Seen().text, FolderOpenFailedMessage(folder));
    EXPECT_EQ(warning.Seen().text, QStringLiteral("The folder cannot be opened:\n\n") + folder + QStringLiteral("\n") +
                                       NoFolderViewerReason());
}

// Why a folder could not be opened, from what it is now, on a line below it.
TEST(ShowInFolder, AFolderThatCannotBeOpenedSaysWhy)
{
    GameFolder game;
    struct Case {
        const char *Name;
        std::function<void(const QString &)> Make;
        const char *Reason; // empty: no program showed it
    };
    const Case cases[] = {
        {"a folder the desktop did not open", [](const QString &f) { test::MakeFolder(f); }, ""},
        {"gone", [](const QString &) {}, "It is no longer there: it was moved or deleted outside Kelbo."},
        {"a file took its place", [](const QString &f) { test::WriteBytes(f, "x"); },
         "It is not a folder any more, but a file."},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString folder = game.File(QStringLiteral("folder%1").arg(++n));
        ASSERT_NO_FATAL_FAILURE(c.Make(folder));
        Opener opener;
        opener.succeeds = false;
        ModalAnswer warning(QStringLiteral("OK"));
        OpenFolder(nullptr, folder, opener.Get());
        EXPECT_EQ(warning.Seen().title, QStringLiteral("Warning"));
        const QString reason = *c.Reason ? QString::fromLatin1(c.Reason) : NoFolderViewerReason();
        EXPECT_EQ(warning.Seen().text,
                  QStringLiteral("The folder cannot be opened:\n\n") + folder + QStringLiteral("\n") + reason);
    }
}

// No session bus at all (a desktop without one, or a program started outside it): the
// folder opens at once. Run by CTest with the bus address of a socket that is not there;
// in the other runs the tests' own bus is up.
TEST(ShowInFolderWithoutABus, OpensTheFolder)
{
    if (qgetenv("DBUS_SESSION_BUS_ADDRESS") != "unix:path=/nonexistent/kelbo-test-bus")
        GTEST_SKIP() << "runs with DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent/kelbo-test-bus";
    Opener opener;
    ShowInFolder(nullptr, QStringLiteral("/tmp/kelbo-none/shot0001.tga"), opener.Get());
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl::fromLocalFile(QStringLiteral("/tmp/kelbo-none"))})
        << "at once, without waiting for an answer";
}

} // namespace
} // namespace kelbo
