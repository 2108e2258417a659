#pragma once
// The main window with its browser panel on a game folder of demos and screenshots,
// and a stand-in game that records its arguments and working folder.
#include "tests/app/main_fixture.h"

#include <QListWidget>

namespace kelbo::test {

inline QStringList Entries(const QListWidget *list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}

inline void DoubleClickEntry(QListWidget *list, const QString &entry)
{
    const QList<QListWidgetItem *> found = list->findItems(entry, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << entry.toStdString();
    const QPoint at = list->visualItemRect(found.first()).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
}

// A double click in the list's empty space below its last entry, as the mouse makes
// it: a click, then the second press that makes it a double click.
inline void DoubleClickBelowTheLastEntry(QListWidget *list)
{
    const QRect last = list->visualItemRect(list->item(list->count() - 1));
    const QPoint below(last.center().x(), last.bottom() + 10);
    ASSERT_LT(below.y(), list->viewport()->height()) << "the list has no room below its entries";
    ASSERT_EQ(list->itemAt(below), nullptr);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, below);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, below);
}

class BrowserPanelTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        // A stand-in game that records its arguments and working folder.
        const QString exe = game_ + QStringLiteral("/stvoyHM.exe");
        WriteBytes(exe, "#!/bin/sh\npwd > \"$0.cwd\"\nfor a in \"$@\"; do echo \"$a\"; done > \"$0.args\"\n");
        QFile::setPermissions(exe, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        for (const char *folder : {"baseEF/demos", "baseEF/screenshots", "mymod/demos", ".hidden"})
            ASSERT_TRUE(QDir(game_).mkpath(QString::fromLatin1(folder)));
        for (const char *file : {"baseEF/demos/b.efdemo", "baseEF/demos/A.efdemo", "baseEF/demos/.h.efdemo",
                                 "mymod/demos/x.efdemo", ".hidden/y.efdemo", "baseEF/screenshots/x.jpeg"})
            WriteBytes(game_ + QLatin1Char('/') + QString::fromLatin1(file), "demo");
        WriteBytes(game_ + QStringLiteral("/baseEF/screenshots/shot0001.tga"), TgaBytes(640, 480, 0x40, 0x40, 0x40));
        WriteBytes(game_ + QStringLiteral("/baseEF/screenshots/damaged.tga"), "not an image");
        ASSERT_TRUE(QFile::link(game_, game_ + QStringLiteral("/baseEF/loop"))); // a link loop
        WriteSettings(game_, QStringLiteral("F12"));
        Start();
    }

    void OpenPanel() { QTest::mouseClick(frmMain->imgDemos, Qt::LeftButton); }

    QString GameArgumentsFile() const { return game_ + QStringLiteral("/stvoyHM.exe.args"); }
};

} // namespace kelbo::test
