/*
 * Builds the files, folders and scripts the browser tests run against: a temporary game folder
 * holding demos, screenshots, hidden entries and symbolic links, plus the two lists a walk of that
 * tree must yield. WriteRecordingScript and WaitForRecord work as a pair. The script appends its
 * working folder, its arguments and an end marker to a log, and WaitForRecord polls that log until
 * the marker appears. Failures are reported through gtest assertions, not through return values.
 */
#include "fixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTest>
#include <gtest/gtest.h>

#include <unistd.h>

namespace kelbo::test {

namespace {

// Last line of each record. WaitForRecord counts a record as complete only once this line is in
// the log, so a record still being written is not read as a finished launch.
constexpr const char *kRecordEnd = "--end--";
// Upper bound, in milliseconds, for WaitForRecord's polling.
constexpr int kRecordWaitMs = 10000;

} // namespace




void Touch(const QString &path)
{
    // The content is the file's own name: for example, baseEF/demos/demo0001.efdemo holds
    // "demo0001.efdemo". So no fixture file is empty.
    WriteBytes(path, QFileInfo(path).fileName().toUtf8());
}

void WriteJpeg(const QString &path, int width, int height)
{
    // The folder is made first because QImage::save does not create missing folders.
    MakeFolder(QFileInfo(path).path());
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    // ASSERT_TRUE in a void helper returns only from this function; the calling test keeps running
    // unless it checks for a fatal failure.
    ASSERT_TRUE(image.save(path, "JPG")) << path.toStdString();
}

GameFolder::GameFolder()
{
    // A temporary folder that could not be made is a non-fatal failure, so the test goes on with
    // an invalid path.
    EXPECT_TRUE(dir_.isValid());
}

void BuildBrowserTree(const GameFolder &game)
{
    // Every entry goes through TouchFile, so folders such as .hiddenmod, baseEF/.cache and
    // folder.efdemo come into being as parents of their files.
    for (const char *name : {
             "x.efdemo",                        // in the game folder itself
             "baseEF/demos/demo0001.efdemo",
             "baseEF/demos/Demo0002.EFDEMO",    // the match ignores case
             "baseEF/demos/.hidden.efdemo",     // hidden files are listed
             "baseEF/demos/notes.txt",
             "baseEF/screenshots/shot0001.tga",
             "baseEF/screenshots/SHOT0002.TGA",
             "baseEF/screenshots/shot0003.jpg",
             "baseEF/screenshots/shot.jpeg",    // only *.tga and *.jpg are screenshots
             "mymod/demos/m1.efdemo",
             "mymod/screenshots/m1.Tga",
             ".hiddenmod/demos/secret.efdemo",  // hidden folders are not entered
             "baseEF/.cache/shot9.jpg",
             "folder.efdemo/inner.jpg",         // a folder whose name matches is listed and entered
         })
        game.TouchFile(QString::fromLatin1(name));
    // A link back to the game folder: following it would walk for ever.
    EXPECT_EQ(symlink("../..", QFile::encodeName(game.File(QStringLiteral("baseEF/demos/loop"))).constData()), 0);
    // A link to a folder elsewhere in the tree is not followed either.
    EXPECT_EQ(symlink("../mymod", QFile::encodeName(game.File(QStringLiteral("baseEF/mymodlink"))).constData()), 0);
}

// Entries are relative to the game folder and carry a leading '/'. They are ordered as if letters
// had no case, so Demo0002 follows demo0001. folder.efdemo appears as an entry itself, while
// notes.txt and anything behind the hidden folder or the links is absent.
QStringList ExpectedDemoEntries()
{
    return {
        QStringLiteral("/baseEF/demos/.hidden.efdemo"),
        QStringLiteral("/baseEF/demos/demo0001.efdemo"),
        QStringLiteral("/baseEF/demos/Demo0002.EFDEMO"),
        QStringLiteral("/folder.efdemo"),
        QStringLiteral("/mymod/demos/m1.efdemo"),
        QStringLiteral("/x.efdemo"),
    };
}

// shot.jpeg, the .cache picture and anything behind the hidden folder or the links are absent.
// folder.efdemo/inner.jpg shows that the matching folder was also entered.
QStringList ExpectedImageEntries()
{
    return {
        QStringLiteral("/baseEF/screenshots/shot0001.tga"),
        QStringLiteral("/baseEF/screenshots/SHOT0002.TGA"),
        QStringLiteral("/baseEF/screenshots/shot0003.jpg"),
        QStringLiteral("/folder.efdemo/inner.jpg"),
        QStringLiteral("/mymod/screenshots/m1.Tga"),
    };
}

void WriteRecordingScript(const QString &path, const QString &log)
{
    // The braces group the output so one >> appends the whole record. pwd -P prints the working
    // folder with links resolved, which is why callers compare against a canonical path. The log
    // path sits inside single quotes as it stands.
    const QByteArray script = "#!/bin/sh\n"
                              "{ pwd -P; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; echo '"
                              + QByteArray(kRecordEnd) + "'; } >> '" + QFile::encodeName(log) + "'\n";
    WriteBytes(path, script);
    // Owner and group get the execute bit; without it the system would refuse to start the script.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                    | QFile::ReadGroup | QFile::ExeGroup);
}

QStringList WaitForRecord(const QString &log)
{
    QStringList lines;
    // qWaitFor processes events between polls, so event-driven work started by the launch can go
    // on while this waits.
    const bool complete = QTest::qWaitFor(
        [&] {
            // The whole log is reread on each poll. Empty lines are dropped, so an argument that
            // is an empty string does not appear in the result.
            lines = QString::fromUtf8(ReadBytes(log)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            return lines.contains(QLatin1String(kRecordEnd));
        },
        kRecordWaitMs);
    // On timeout the lines read so far are still returned, so the caller's comparison shows what
    // the log held.
    EXPECT_TRUE(complete) << "nothing was started that wrote " << log.toStdString();
    return lines;
}

} // namespace kelbo::test
