/*
 * Tests the file helpers against real entries in a QTemporaryDir: path joining, case-insensitive
 * lookup, existence checks, WriteFileAtomically, MakeFolders and FolderWritable. The atomic write
 * tests check the resulting contents, that no temporary file is left, that permissions and the
 * inode are kept, and that writes go through symlinks. They also check failures reported as
 * EInOutError and writing in place when the folder cannot be written. Tests that need permissions
 * enforced skip or stop early when PermissionsEnforced is false. FolderEntries lists hidden
 * entries too, so a leftover temporary would show in every listing check.
 */
#include "base/fileio.h"

#include "base/ioerror.h"
#include "tests/base/testfiles.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <sys/stat.h>

namespace kelbo {
namespace {

using test::FileExists;
using test::FolderEntries;
using test::ReadBytes;
using test::WriteBytes;

TEST(FileIo, JoinPath)
{
    struct Case {
        const char *folder;
        const char *name;
        const char *path;
    };
    // Exactly one slash joins folder and name. A trailing slash on the folder is not doubled, and
    // an empty folder yields a path at the root.
    static const Case kCases[] = {
        {"/games/EF", "stvoyHM.exe", "/games/EF/stvoyHM.exe"},
        {"/games/EF/", "baseEF", "/games/EF/baseEF"},
        {"/", "stvoyHM.exe", "/stvoyHM.exe"},
        {"", "stvoyHM.exe", "/stvoyHM.exe"}, // a folder never chosen: the root
    };
    for (const Case &c : kCases) {
        EXPECT_EQ(JoinPath(QString::fromLatin1(c.folder), QString::fromLatin1(c.name)),
                  QString::fromLatin1(c.path))
            << " case: '" << c.folder << "' + '" << c.name << "'";
    }
}

TEST(FileIo, FindEntryAnyCase)
{
    QTemporaryDir dir;
    const QString root = dir.path();
    // These entries are spelled in cases that differ from the spellings looked up below.
    test::MakeFolder(root + QStringLiteral("/BaseEf"));
    WriteBytes(root + QStringLiteral("/KELBO.CFG"), "x");

    // Exact name first, even when another spelling is there too.
    test::MakeFolder(root + QStringLiteral("/exact"));
    // Both Data and data exist, so the exact-spelling rule can be told apart from taking any
    // case-insensitive match.
    test::MakeFolder(root + QStringLiteral("/exact/Data"));
    test::MakeFolder(root + QStringLiteral("/exact/data"));

    struct Case {
        const char *name;
        QString folder;
        const char *entry;
        QString found;
    };
    // When nothing matches, or the folder is missing, the result is folder/entry as asked, never
    // empty text.
    const Case cases[] = {
        {"folder in other case", root, "baseEF", root + QStringLiteral("/BaseEf")},
        {"file in other case", root, "kelbo.cfg", root + QStringLiteral("/KELBO.CFG")},
        {"exact spelling wins", root + QStringLiteral("/exact"), "data", root + QStringLiteral("/exact/data")},
        {"nothing matches", root, "stvoyHM.exe", root + QStringLiteral("/stvoyHM.exe")},
        {"missing folder", root + QStringLiteral("/none"), "baseEF", root + QStringLiteral("/none/baseEF")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(FindEntryAnyCase(c.folder, QString::fromLatin1(c.entry)), c.found)
            << " case: " << c.name;
    }
}

TEST(FileIo, EntryAndFileExistence)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("folder"));
    const QString file = dir.filePath(QStringLiteral("file"));
    const QString fileLink = dir.filePath(QStringLiteral("file-link"));
    const QString danglingLink = dir.filePath(QStringLiteral("dangling"));
    test::MakeFolder(folder);
    WriteBytes(file, "x");
    ASSERT_TRUE(QFile::link(file, fileLink));
    // This link names a file that is never made, so it dangles.
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("gone")), danglingLink));

    struct Case {
        const char *name;
        QString path;
        bool entry;
        bool regularFile;
    };
    // EntryExists counts a dangling link as an entry. FileExists follows links and wants a regular
    // file. Empty text is neither.
    const Case cases[] = {
        {"folder", folder, true, false},
        {"file", file, true, true},
        {"link to a file", fileLink, true, true},
        {"dangling link", danglingLink, true, false},
        {"missing", dir.filePath(QStringLiteral("missing")), false, false},
        {"empty text", QString(), false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(EntryExists(c.path), c.entry);
        EXPECT_EQ(FileExists(c.path), c.regularFile);
    }
}

TEST(FileIo, AtomicWriteReplacesWholeFileAndLeavesNoTemporary)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kelbo.cfg"));

    // The second, shorter write must not keep the tail of the first.
    WriteFileAtomically(path, "first version, the longer one\r\n");
    WriteFileAtomically(path, "second\r\n");
    EXPECT_EQ(ReadBytes(path), QByteArray("second\r\n"));
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("kelbo.cfg")});

    // Empty contents still leave a file, with size 0.
    WriteFileAtomically(path, QByteArray());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_EQ(QFileInfo(path).size(), 0);
}

TEST(FileIo, AtomicWriteKeepsModeAndWritesThroughLinks)
{
    QTemporaryDir dir;
    const QString target = dir.filePath(QStringLiteral("real.cfg"));
    const QString link = dir.filePath(QStringLiteral("kelbo.cfg"));
    WriteBytes(target, "old");
    test::SetMode(target, 0640);
    ASSERT_TRUE(QFile::link(target, link));

    WriteFileAtomically(link, "new");

    // The link stays a link, and its target gets the new bytes while keeping mode 0640.
    EXPECT_TRUE(QFileInfo(link).isSymLink()) << "the link was replaced by a file";
    EXPECT_EQ(ReadBytes(target), QByteArray("new"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(target).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(FileIo, AtomicWriteFailuresLeaveOldFileAndNoTemporary)
{
    QTemporaryDir dir;

    // A missing folder on the path: "Invalid filename", and the folder is not made.
    try {
        // baseEF does not exist. The error must be kIoInvalidFilename, and the empty listing
        // afterwards shows that no folder was made.
        WriteFileAtomically(dir.filePath(QStringLiteral("baseEF/kelbo.cfg")), "x");
        ADD_FAILURE() << "write into a missing folder succeeded";
    } catch (const EInOutError &error) {
        EXPECT_EQ(error.Code(), kIoInvalidFilename);
    }
    EXPECT_TRUE(FolderEntries(dir.path()).isEmpty());

    // The rename fails at its last step (a folder stands where the file goes): the
    // temporary file written before it must be gone.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    // blocked is a non-empty folder, so no file can replace it. Only blocked may remain
    // afterwards.
    test::MakeFolder(blocked + QStringLiteral("/inside"));
    EXPECT_THROW(WriteFileAtomically(blocked, "x"), EInOutError);
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("blocked")});
}

TEST(FileIo, AtomicWriteInAReadOnlyFolderWritesAWritableFileInPlace)
{
    if (!test::PermissionsEnforced())
        GTEST_SKIP() << test::kRootSkipReason;
    struct Case {
        const char *name;
        const char *old;    // the file's contents, or none
        unsigned mode;      // the file's permissions
        bool throughLink;   // written through a link in a folder that may be written
        const char *content;
        bool written;
    };
    // Rows with written true expect the file's own contents replaced in place, with the same inode
    // and mode, because the folder is made 0555 and no temporary can sit beside the file. A file
    // without write access, or no file at all, must fail with "File access denied" and leave
    // everything as it was.
    static const Case kCases[] = {
        {"a writable file, made longer", "old", 0640, false, "the new, longer contents\r\n", true},
        {"a writable file, made shorter", "the old, longer contents\r\n", 0600, false, "new", true},
        {"a writable file, made empty", "old", 0644, false, "", true},
        {"a writable file through a link", "old", 0644, true, "new", true},
        {"a file without write access", "old", 0444, false, "new", false},
        {"no file yet", nullptr, 0, false, "new", false},
    };
    QTemporaryDir dir;
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        test::MakeFolder(folder);
        const QString path = folder + QStringLiteral("/Kelbo.ini");
        if (c.old) {
            WriteBytes(path, c.old);
            test::SetMode(path, c.mode);
        }
        // Through a link, the write goes to link.ini in the writable dir while the real file lies
        // in the read-only folder.
        QString written = path;
        if (c.throughLink) {
            written = dir.filePath(QStringLiteral("link.ini"));
            ASSERT_TRUE(QFile::link(path, written));
        }
        struct stat before {};
        ::stat(QFile::encodeName(path).constData(), &before);
        // Write access to the folder is removed only for the write. It is restored right after so
        // the checks and QTemporaryDir's removal can work.
        test::SetMode(folder, 0555);
        try {
            WriteFileAtomically(written, c.content);
            EXPECT_TRUE(c.written) << "written although nothing may be written";
        } catch (const EInOutError &error) {
            EXPECT_FALSE(c.written) << error.Message().toStdString();
            EXPECT_EQ(error.Message(), QStringLiteral("File access denied"));
        }
        test::SetMode(folder, 0755);
        // On failure the old contents must remain. For "no file yet" c.old is null, which gives an
        // empty QByteArray, and the folder must also be empty.
        EXPECT_EQ(ReadBytes(path), QByteArray(c.written ? c.content : c.old));
        EXPECT_EQ(FolderEntries(folder), c.old ? QStringList{QStringLiteral("Kelbo.ini")} : QStringList{});
        if (c.old) {
            struct stat after {};
            ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &after), 0);
            EXPECT_EQ(after.st_ino, before.st_ino) << "the file itself was written";
            EXPECT_EQ(after.st_mode & 0777, c.mode);
        }
        if (c.throughLink) {
            EXPECT_TRUE(QFileInfo(written).isSymLink());
            QFile::remove(written);
        }
    }
}

TEST(FileIo, AtomicWriteRemovesItsOwnStaleLeftoversAndNothingElse)
{
    // Ages are in seconds. A hidden regular file named .kelbo.cfg.<eight lower-case hex
    // digits>.tmp is removed when it is two hours or a year old. One a minute short of an hour, or
    // dated in the future, is kept, as is any other name or kind.
    constexpr qint64 kHour = 60 * 60;
    struct Case {
        const char *name;
        const char *entry;
        qint64 age; // seconds
        enum Kind { File, Folder, Link } kind;
        bool removed;
    };
    static const Case kCases[] = {
        {"a leftover of two hours", ".kelbo.cfg.0123abcd.tmp", 2 * kHour, Case::File, true},
        {"a leftover of a year", ".kelbo.cfg.ffffffff.tmp", 365 * 24 * kHour, Case::File, true},
        {"a leftover in use, younger than an hour", ".kelbo.cfg.89abcdef.tmp", kHour - 60, Case::File, false},
        {"a time in the future", ".kelbo.cfg.00000001.tmp", -2 * kHour, Case::File, false},
        {"another file's leftover", ".Kelbo.ini.0123abcd.tmp", 2 * kHour, Case::File, false},
        {"upper-case digits", ".kelbo.cfg.0123ABCD.tmp", 2 * kHour, Case::File, false},
        {"seven digits", ".kelbo.cfg.0123abc.tmp", 2 * kHour, Case::File, false},
        {"nine digits", ".kelbo.cfg.0123abcde.tmp", 2 * kHour, Case::File, false},
        {"not hidden", "kelbo.cfg.0123abcd.tmp", 2 * kHour, Case::File, false},
        {"more after the ending", ".kelbo.cfg.0123abcd.tmp.bak", 2 * kHour, Case::File, false},
        {"a folder of that name", ".kelbo.cfg.abcdef01.tmp", 2 * kHour, Case::Folder, false},
        {"a link of that name", ".kelbo.cfg.01234567.tmp", 2 * kHour, Case::Link, false},
    };
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    // The link cases point at this file, which is also made old and must survive.
    WriteBytes(elsewhere, "a file a link names");
    test::MakeOlder(elsewhere, 2 * kHour);
    const QString folder = dir.filePath(QStringLiteral("baseEF"));
    test::MakeFolder(folder);
    for (const Case &c : kCases) {
        const QString path = folder + QLatin1Char('/') + QString::fromLatin1(c.entry);
        if (c.kind == Case::Folder)
            test::MakeFolder(path);
        else if (c.kind == Case::Link)
            ASSERT_TRUE(QFile::link(elsewhere, path));
        else
            WriteBytes(path, "left by a killed write");
        // A negative age sets the entry's time in the future.
        test::MakeOlder(path, c.age);
    }

    // Writing kelbo.cfg in baseEF must clean up only leftovers carrying that exact name.
    WriteFileAtomically(folder + QStringLiteral("/kelbo.cfg"), "script");

    const QStringList entries = FolderEntries(folder);
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(entries.contains(QString::fromLatin1(c.entry)), !c.removed);
    }
    EXPECT_TRUE(QFileInfo::exists(elsewhere));
    const auto kept = std::count_if(std::begin(kCases), std::end(kCases), [](const Case &c) { return !c.removed; });
    // The count is the kept entries plus kelbo.cfg. So every removed leftover is gone and the
    // write left no temporary file of its own.
    EXPECT_EQ(entries.size(), kept + 1) << "besides kelbo.cfg, no temporary file is left";
}

TEST(FileIo, MakeFoldersMakesTheWholePathOrReports)
{
    QTemporaryDir dir;
    const QString nested = dir.filePath(QStringLiteral("config/kelbo"));
    // Both levels are made. The second call on the existing path must not throw.
    MakeFolders(nested);
    EXPECT_TRUE(QFileInfo(nested).isDir());
    MakeFolders(nested); // already there: nothing to do

    // A file stands where a folder of the path goes.
    WriteBytes(dir.filePath(QStringLiteral("file")), "x");
    try {
        // "file" is a regular file, so a folder under it fails with kIoInvalidFilename.
        MakeFolders(dir.filePath(QStringLiteral("file/kelbo")));
        ADD_FAILURE() << "a folder was made under a file";
    } catch (const EInOutError &error) {
        EXPECT_EQ(error.Code(), kIoInvalidFilename);
    }
}

TEST(FileIo, FolderWritableWithoutWriteAccessAndLeavesNothing)
{
    QTemporaryDir dir;
    // A writable folder gives true and a missing one false. The empty listing shows the probe
    // leaves no entry behind.
    EXPECT_TRUE(FolderWritable(dir.path()));
    EXPECT_FALSE(FolderWritable(dir.filePath(QStringLiteral("missing"))));
    EXPECT_TRUE(FolderEntries(dir.path()).isEmpty());
    if (!test::PermissionsEnforced())
        return; // root writes anything; the unprivileged run covers the rest
    // With mode 0555 the answer must be false. Restoring 0755 lets the temporary folder be
    // removed.
    test::SetMode(dir.path(), 0555);
    EXPECT_FALSE(FolderWritable(dir.path()));
    test::SetMode(dir.path(), 0755);
}

TEST(FileIo, AtomicWriteRefusesFileWithoutWriteAccess)
{
    if (!test::PermissionsEnforced())
        GTEST_SKIP() << test::kRootSkipReason;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kelbo.cfg"));
    WriteBytes(path, "old");
    // The file is read-only but its folder is writable. The write is still refused with "File
    // access denied", and the contents and listing stay unchanged.
    test::SetMode(path, 0444);
    try {
        WriteFileAtomically(path, "new");
        ADD_FAILURE() << "a file without write access was replaced";
    } catch (const EInOutError &error) {
        EXPECT_EQ(error.Message(), QStringLiteral("File access denied"));
    }
    EXPECT_EQ(ReadBytes(path), QByteArray("old"));
    EXPECT_EQ(FolderEntries(dir.path()), QStringList{QStringLiteral("kelbo.cfg")});
}

} // namespace
} // namespace kelbo
