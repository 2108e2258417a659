// What the browser shows of a demo's contents: the tooltip, the search, the details
// window and the demo list window over a game folder of demos built here.

#include "browser/demowindows.h"
#include "browser/listmenu.h"
#include "tests/browser/fixtures.h"
#include "tests/common/modal.h"
#include "tests/common/sessionbus.h"
#include "tests/demo/demowriter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QTest>

namespace kelbo {
namespace {

using namespace test;
using namespace demo::test;

// A demo of one level: the map, the players, snapshots over `seconds`.
std::string DemoBytes(const std::string &map, const std::string &server, std::vector<std::pair<std::string, int>> players,
                      int seconds, bool complete = true)
{
    LevelSpec level;
    level.Map = map;
    level.Hostname = server;
    // Only rpg_bridge gets a mod; an empty mod is shown as baseEF in the tooltip and the details
    // window.
    level.Mod = map == "rpg_bridge" ? "rpg-x2" : "";
    for (std::size_t i = 0; i < players.size(); ++i)
        level.Players.push_back({544 + static_cast<int>(i), PlayerInfo(players[i].first, players[i].second)});
    DemoWriter demo;
    demo.Record(GamestateMessage(level));
    // One snapshot every 500 ms from 0 through seconds * 1000 inclusive, with server times
    // starting at 5000; for 192 seconds that is 385 snapshots spanning 192000 ms, read back as a
    // length of 3:12.
    for (int t = 0; t <= seconds * 1000; t += 500)
        demo.Record(MessageWriter().Snapshot(5000 + t, 30));
    // Without the end mark the demo reads as cut short, as the tooltip and the length column show.
    if (complete)
        demo.EndMark();
    return demo.Bytes();
}

demo::DemoInfo Read(const std::string &bytes)
{
    // A span views the string's bytes in place for the reader.
    return demo::ReadDemoInfo(std::span(reinterpret_cast<const std::uint8_t *>(bytes.data()), bytes.size()));
}

void WriteDemo(const QString &path, const std::string &bytes)
{
    // The parent folder is made first; the path must use '/' as its separator.
    QDir().mkpath(path.left(path.lastIndexOf(QLatin1Char('/'))));
    QFile file(path);
    // A fatal assertion in this helper only returns from the helper, and the test goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

TEST(DemoText, TheTooltipAddsWhatTheDemoHolds)
{
    EntryDetails details;
    details.exists = true;
    details.size = 2048;
    // A fixed time and locale make the file part of the tooltip reproducible; the demo tooltip
    // must be exactly that text plus the demo's lines.
    details.modified = QDateTime(QDate(2026, 12, 17), QTime(19, 5));
    const QLocale locale(QLocale::English, QLocale::UnitedKingdom);
    const QString head = EntryToolTip(details, false, locale);

    // The colour code in "^1Red Alert" is dropped in the Server line, and 192 seconds show as
    // 3:12.
    const demo::DemoInfo whole = Read(DemoBytes("hm_borg1", "^1Red Alert", {{"Tuvok", 1}, {"Kim", 2}}, 192));
    EXPECT_EQ(DemoToolTip(details, whole, locale),
              head + QStringLiteral("\nMap: hm_borg1\nServer: Red Alert\nMod: baseEF\n"
                                    "Players: Tuvok (red), Kim (blue)\nLength: 3:12"));

    // A demo with no players and no end mark gets "none found" and an extra State line with the
    // same length.
    const demo::DemoInfo cut = Read(DemoBytes("rpg_bridge", "Holodeck", {}, 75, false));
    EXPECT_EQ(DemoToolTip(details, cut, locale),
              head + QStringLiteral("\nMap: rpg_bridge\nServer: Holodeck\nMod: rpg-x2\nPlayers: none found\n"
                                    "Length: 1:15\nState: cut short after 1:15"));

    // A full server: the tooltip names eight and counts the rest.
    std::vector<std::pair<std::string, int>> ten;
    // Ten players: the first eight are named and the other two are counted.
    for (int i = 1; i <= 10; ++i)
        ten.emplace_back("P" + std::to_string(i), 0);
    EXPECT_TRUE(DemoToolTip(details, Read(DemoBytes("hm_borg1", "Full", ten, 1)), locale)
                    .contains(QStringLiteral("\nPlayers: P1 (free), P2 (free), P3 (free), P4 (free), P5 (free), "
                                             "P6 (free), P7 (free), P8 (free), and 2 more\n")));

    // Bytes that are not a demo give a line saying why, in place of the demo's facts.
    const demo::DemoInfo none = Read("not a demo at all, only text");
    EXPECT_EQ(DemoToolTip(details, none, locale),
              head + QStringLiteral("\nDemo: not a demo of the game (the first record is not a message of the game)"));

    // A file that is gone replaces the whole tooltip, whatever the demo held.
    details.exists = false;
    EXPECT_EQ(DemoToolTip(details, whole, locale), QStringLiteral("This file is no longer there."));
}

TEST(DemoText, TheSearchFindsWordsInNameMapServerAndPlayers)
{
    // The search must match across the file name, map, server and player names, ignoring letter
    // case; every word must be found somewhere ("nine kim" fails on kim), and colour codes are not
    // searchable text.
    const demo::DemoInfo info = Read(DemoBytes("ctf_voy1", "Deep ^2Space", {{"Seven of Nine", 2}, {"Tuvok", 1}}, 5));
    struct Case {
        const char *Search;
        bool Found;
    } cases[] = {
        {"", true},           {"ctf", true},        {"VOY1", true},         {"space", true},
        {"seven tuvok", true}, {"nine kim", false}, {"match2026", true},   {"^2", false},
        {"borg", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Search);
        EXPECT_EQ(DemoMatchesSearch(QStringLiteral("match2026.efdemo"), &info, QString::fromUtf8(c.Search)), c.Found);
    }
    // Not read yet: only the name can match.
    EXPECT_TRUE(DemoMatchesSearch(QStringLiteral("match2026.efdemo"), nullptr, QStringLiteral("match")));
    EXPECT_FALSE(DemoMatchesSearch(QStringLiteral("match2026.efdemo"), nullptr, QStringLiteral("ctf")));
}

TEST(DemoDetailsWindow, ShowsEveryFactPlayersInATableAndCopiesThem)
{
    QWidget owner;
    const demo::DemoInfo info = Read(DemoBytes("hm_borg1", "Red Alert", {{"Tuvok", 1}, {"Neelix", 3}}, 61, false));
    const QString path = QStringLiteral("/games/ef/baseEF/demos/duel.efdemo");
    // The details window is a dialog that is already shown when it is returned.
    QDialog *window = ShowDemoDetails(&owner, path, info);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    QStringList labels;
    for (const QLabel *label : window->findChildren<QLabel *>())
        labels << label->text();
    // An incomplete demo of 61 seconds shows 1:01 and the long cut-short explanation; an empty mod
    // shows as baseEF.
    for (const QString &shown : {QStringLiteral("hm_borg1"), QStringLiteral("Red Alert"), QStringLiteral("baseEF"),
                                 QStringLiteral("Free for all"), QStringLiteral("1:01"),
                                 QStringLiteral("cut short after 1:01 (the file ends without the end mark the game "
                                                "writes when it stops recording)")})
        EXPECT_TRUE(labels.contains(shown)) << shown.toStdString();

    // The players table is found by its object name, one row per player, in demo order.
    const auto *players = window->findChild<QTableWidget *>(QStringLiteral("players"));
    ASSERT_NE(players, nullptr);
    ASSERT_EQ(players->rowCount(), 2);
    EXPECT_EQ(players->item(0, 0)->text(), QStringLiteral("Tuvok"));
    EXPECT_EQ(players->item(0, 1)->text(), QStringLiteral("red"));
    EXPECT_EQ(players->item(1, 0)->text(), QStringLiteral("Neelix"));
    EXPECT_EQ(players->item(1, 1)->text(), QStringLiteral("spectator"));

    QPushButton *copy = nullptr;
    for (QPushButton *button : window->findChildren<QPushButton *>())
        if (button->text() == QStringLiteral("&Copy"))
            copy = button;
    ASSERT_NE(copy, nullptr);
    copy->click();
    // Copy puts exactly the text DemoDetailsText gives on the clipboard, where each player sits on
    // an indented line.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), DemoDetailsText(path, info));
    EXPECT_TRUE(DemoDetailsText(path, info).contains(QStringLiteral("\n  Neelix (spectator)\n")));
    window->close();
}

// Four files: two demos under baseEF, one nested under old/, one under rpg-x2 and one text file
// with the demo extension, so nesting, several mod folders and a non-demo are all listed.
class DemoListWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        WriteDemo(game_.File(QStringLiteral("baseEF/demos/borg.efdemo")),
                  DemoBytes("hm_borg1", "Red Alert", {{"Tuvok", 1}, {"Kim", 2}}, 192));
        WriteDemo(game_.File(QStringLiteral("baseEF/demos/old/short.efdemo")),
                  DemoBytes("ctf_voy1", "Deep Space", {{"Seven of Nine", 2}}, 30, false));
        WriteDemo(game_.File(QStringLiteral("rpg-x2/demos/bridge.efdemo")),
                  DemoBytes("rpg_bridge", "Holodeck", {{"Janeway", 0}, {"Tuvok", 0}, {"Paris", 0}}, 75));
        WriteDemo(game_.File(QStringLiteral("baseEF/demos/notes.efdemo")), "only text, no demo");
        // The window takes the game folder through a function, shares the info cache and calls
        // back on each change to the files, counted in changed_.
        window_ = std::make_unique<DemoListWindow>(
            nullptr, [this] { return game_.Path(); }, &cache_, [this] { ++changed_; });
        window_->show();
        // Refresh reads the demos in the background; each test starts only after reading ends,
        // waiting at most ten seconds.
        window_->Refresh();
        ASSERT_TRUE(QTest::qWaitFor([this] { return !window_->Reading(); }, 10000));
    }

    // The texts of a column from top to bottom, as the window shows them.
    QStringList Column(int column) const
    {
        QStringList texts;
        // The view's own model is read, so the order and the filtering follow what the table
        // shows.
        const QAbstractItemModel *shown = window_->Table()->model();
        for (int row = 0; row < shown->rowCount(); ++row)
            texts << shown->index(row, column).data().toString();
        return texts;
    }

    void SelectRowNamed(const QString &name)
    {
        const QAbstractItemModel *shown = window_->Table()->model();
        for (int row = 0; row < shown->rowCount(); ++row) {
            if (shown->index(row, kNameColumn).data().toString() == name) {
                window_->Table()->selectRow(row);
                return;
            }
        }
        // FAIL here only ends the helper; the calling test still reports the failure.
        FAIL() << "no row " << name.toStdString();
    }

    GameFolder game_;
    DemoInfoCache cache_;
    int changed_ = 0;
    std::unique_ptr<DemoListWindow> window_;
};

TEST_F(DemoListWindowTest, ListsEveryDemoWithItsFacts)
{
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Demos"));
    // The status counts every listed file, including the one that is not a demo.
    EXPECT_EQ(window_->Status()->text(), QStringLiteral("4 demos"));
    EXPECT_FALSE(window_->Progress()->isVisible());
    window_->Table()->sortByColumn(kNameColumn, Qt::AscendingOrder);
    EXPECT_EQ(Column(kNameColumn), (QStringList{QStringLiteral("borg.efdemo"), QStringLiteral("bridge.efdemo"),
                                                QStringLiteral("notes.efdemo"), QStringLiteral("short.efdemo")}));
    // The text file has empty map, server and player cells and "not a demo" as its length.
    EXPECT_EQ(Column(kMapColumn), (QStringList{QStringLiteral("hm_borg1"), QStringLiteral("rpg_bridge"), QString(),
                                               QStringLiteral("ctf_voy1")}));
    EXPECT_EQ(Column(kServerColumn), (QStringList{QStringLiteral("Red Alert"), QStringLiteral("Holodeck"), QString(),
                                                  QStringLiteral("Deep Space")}));
    EXPECT_EQ(Column(kPlayersColumn), (QStringList{QStringLiteral("Tuvok, Kim"), QStringLiteral("Janeway, Tuvok, Paris"),
                                                   QString(), QStringLiteral("Seven of Nine")}));
    EXPECT_EQ(Column(kLengthColumn), (QStringList{QStringLiteral("3:12"), QStringLiteral("1:15"),
                                                  QStringLiteral("not a demo"), QStringLiteral("0:30 (cut short)")}));
    // What the background read is kept: the tooltip and the next opening read nothing again.
    const QString borg = game_.File(QStringLiteral("baseEF/demos/borg.efdemo"));
    const EntryDetails details = ReadEntryDetails(borg, false);
    // The cache is looked up by path, size and modification time, so a changed file would not be
    // found.
    ASSERT_NE(cache_.Find(borg, details.size, details.modified), nullptr);
    EXPECT_EQ(cache_.Find(borg, details.size, details.modified)->LengthMs, 192000);
}

TEST_F(DemoListWindowTest, SortsByAnyColumnByItsValue)
{
    struct Case {
        int Column;
        Qt::SortOrder Order;
        QStringList Names;
    } cases[] = {
        // Lengths as durations, not as text: 3:12 after 1:15 and 0:30; no demo first.
        {kLengthColumn, Qt::AscendingOrder,
         {QStringLiteral("notes.efdemo"), QStringLiteral("short.efdemo"), QStringLiteral("bridge.efdemo"),
          QStringLiteral("borg.efdemo")}},
        {kPlayersColumn, Qt::DescendingOrder,
         {QStringLiteral("bridge.efdemo"), QStringLiteral("borg.efdemo"), QStringLiteral("short.efdemo"),
          QStringLiteral("notes.efdemo")}},
        {kSizeColumn, Qt::DescendingOrder,
         {QStringLiteral("borg.efdemo"), QStringLiteral("bridge.efdemo"), QStringLiteral("short.efdemo"),
          QStringLiteral("notes.efdemo")}},
        {kMapColumn, Qt::AscendingOrder,
         {QStringLiteral("notes.efdemo"), QStringLiteral("short.efdemo"), QStringLiteral("borg.efdemo"),
          QStringLiteral("bridge.efdemo")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Column);
        window_->Table()->sortByColumn(c.Column, c.Order);
        EXPECT_EQ(Column(kNameColumn), c.Names);
    }
}

TEST_F(DemoListWindowTest, TheSearchKeepsTheDemosItFinds)
{
    window_->Table()->sortByColumn(kNameColumn, Qt::AscendingOrder);
    // Typing letter by letter filters as the text changes; "tuvok" keeps the two demos he is in.
    QTest::keyClicks(window_->Search(), QStringLiteral("tuvok"));
    EXPECT_EQ(Column(kNameColumn), (QStringList{QStringLiteral("borg.efdemo"), QStringLiteral("bridge.efdemo")}));
    // While filtered, the status gives shown and total counts; clearing the search goes back to
    // the plain count.
    EXPECT_EQ(window_->Status()->text(), QStringLiteral("2 of 4 demos shown"));
    window_->Search()->setText(QStringLiteral("deep"));
    EXPECT_EQ(Column(kNameColumn), QStringList{QStringLiteral("short.efdemo")});
    window_->Search()->clear();
    EXPECT_EQ(window_->Status()->text(), QStringLiteral("4 demos"));
}

TEST_F(DemoListWindowTest, CommandsNeedASelectedDemoAndRenameKeepsTheFacts)
{
    // With no row selected, each of the five commands is present but disabled; the labels use a
    // real ellipsis character.
    for (const QString &command : {QStringLiteral("Play"), QStringLiteral("Details\u2026"), QStringLiteral("Rename\u2026"),
                                   QStringLiteral("Move to Trash\u2026"), QStringLiteral("Open Containing Folder")}) {
        ASSERT_NE(window_->Button(command), nullptr) << command.toStdString();
        EXPECT_FALSE(window_->Button(command)->isEnabled()) << command.toStdString();
    }
    SelectRowNamed(QStringLiteral("borg.efdemo"));
    EXPECT_TRUE(window_->Button(QStringLiteral("Rename\u2026"))->isEnabled());

    // The rename's input dialog gets the new name without its extension and is accepted; any other
    // modal window is closed.
    ModalScript answers([](QWidget *w) {
        if (auto *dialog = qobject_cast<QInputDialog *>(w)) {
            dialog->findChild<QLineEdit *>()->setText(QStringLiteral("borg_final"));
            dialog->accept();
        } else {
            w->close();
        }
    });
    window_->Button(QStringLiteral("Rename\u2026"))->click();
    // The extension is kept, and the change callback runs once.
    EXPECT_TRUE(QFile::exists(game_.File(QStringLiteral("baseEF/demos/borg_final.efdemo"))));
    EXPECT_EQ(changed_, 1);
    window_->Table()->sortByColumn(kNameColumn, Qt::AscendingOrder);
    EXPECT_EQ(Column(kNameColumn).first(), QStringLiteral("borg_final.efdemo"));
    // The renamed row still shows the demo's length.
    EXPECT_EQ(Column(kLengthColumn).first(), QStringLiteral("3:12"));
}

TEST_F(DemoListWindowTest, F5ListsDemosRecordedSinceKeepingTheSelection)
{
    window_->Table()->sortByColumn(kNameColumn, Qt::AscendingOrder);
    SelectRowNamed(QStringLiteral("notes.efdemo"));
    // Since the last reading a demo is added and another is removed; F5 must show both changes and
    // keep the selected row selected.
    WriteDemo(game_.File(QStringLiteral("baseEF/demos/new.efdemo")),
              DemoBytes("hm_voy1", "Red Alert", {{"Kim", 1}}, 60));
    QFile::remove(game_.File(QStringLiteral("rpg-x2/demos/bridge.efdemo")));
    // The window is activated so the F5 key press reaches the table.
    window_->activateWindow();
    QTest::keyClick(window_->Table(), Qt::Key_F5);
    ASSERT_TRUE(QTest::qWaitFor([this] { return !window_->Reading(); }, 10000));
    EXPECT_EQ(Column(kNameColumn), (QStringList{QStringLiteral("borg.efdemo"), QStringLiteral("new.efdemo"),
                                                QStringLiteral("notes.efdemo"), QStringLiteral("short.efdemo")}));
    // The new demo's facts are read too, not only its name.
    EXPECT_EQ(Column(kMapColumn).at(1), QStringLiteral("hm_voy1"));
    const QModelIndexList selected = window_->Table()->selectionModel()->selectedRows(kNameColumn);
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.first().data().toString(), QStringLiteral("notes.efdemo"));
}

TEST_F(DemoListWindowTest, MenuShowsTheDemoInTheFileManager)
{
    // The fake file manager records the calls that reach it, with the URIs asked for.
    FakeFileManager fileManager;
    SelectRowNamed(QStringLiteral("bridge.efdemo"));
    // MenuChoice picks the show-in-folder command when the context menu opens.
    MenuChoice choice(kShowInFolderCommand);
    QWidget *rows = window_->Table()->viewport();
    // The menu is asked for by a mouse event at a point in the viewport; the file shown is the
    // selected bridge.efdemo.
    QContextMenuEvent request(QContextMenuEvent::Mouse, QPoint(5, 5), rows->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(rows, &request);
    EXPECT_TRUE(choice.Seen().shown);
    // The file manager is called without blocking, so the test waits up to five seconds for the
    // call.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !fileManager.calls.empty(); }, 5000));
    EXPECT_EQ(fileManager.calls.front().uris,
              QStringList{QUrl::fromLocalFile(game_.File(QStringLiteral("rpg-x2/demos/bridge.efdemo"))).toString()});
}

// Ten thousand demos: the window lists them at once and fills in their facts as they
// come, answering events meanwhile.
TEST(DemoListWindowMany, StaysResponsiveWhileReadingTenThousandDemos)
{
    GameFolder game;
    // All ten thousand files hold the same bytes, named d00000 to d09999, so every row's length is
    // 20 seconds.
    const std::string bytes = DemoBytes("hm_borg1", "Busy", {{"Tuvok", 1}}, 20);
    for (int i = 0; i < 10000; ++i)
        WriteDemo(game.File(QStringLiteral("baseEF/demos/d%1.efdemo").arg(i, 5, 10, QLatin1Char('0'))), bytes);
    DemoInfoCache cache;
    // No change callback is given here.
    DemoListWindow window(nullptr, [&game] { return game.Path(); }, &cache, {});
    window.show();
    // The descending sort is set before Refresh, so d09999 is the top row and d00000 the bottom
    // one.
    window.Table()->sortByColumn(kNameColumn, Qt::DescendingOrder);
    window.Refresh();
    // Every file is a row as soon as Refresh returns, before any demo has been read.
    EXPECT_EQ(window.Model().rowCount(), 10000);
    // The demos are read in the order shown: the top of the list fills first.
    const auto rowOf = [&window](int number) {
        // A linear search through the window's model, not the view; -1 when no entry ends with
        // that name.
        for (int row = 0; row < window.Model().rowCount(); ++row)
            if (window.Model().Row(row).entry.endsWith(QStringLiteral("d%1.efdemo").arg(number, 5, 10, QLatin1Char('0'))))
                return row;
        return -1;
    };
    const int top = rowOf(9999);
    const int bottom = rowOf(0);
    // The top row is read while the bottom row is not and reading goes on, so reading follows the
    // shown order.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.Model().Row(top).read; }, 10000));
    EXPECT_FALSE(window.Model().Row(bottom).read);
    EXPECT_TRUE(window.Reading());
    EXPECT_TRUE(window.Progress()->isVisible());
    // Events are handled while the background reads: a timer set now fires long before
    // the last demo is read.
    bool fired = false;
    // A 20 ms timer firing within two seconds while reading continues shows the event loop is not
    // held by the reading.
    QTimer::singleShot(20, [&] { fired = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return fired; }, 2000));
    EXPECT_TRUE(window.Reading());
    // Reading all ten thousand may take up to a minute; the progress bar is hidden once it ends.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window.Reading(); }, 60000));
    EXPECT_FALSE(window.Progress()->isVisible());
    EXPECT_EQ(window.Model().Row(9999).info.LengthMs, 20000);
}

} // namespace
} // namespace kelbo
