/*
 * Builds the demo texts the browser shows from what demo::ReadDemoInfo found: the tooltip lines,
 * the clipboard text, the player list and the state line. Every reader string passes through Text,
 * which reads it as UTF-8. DemoMatchesSearch filters the demo list on the same facts.
 * DemoInfoCache keeps each file's facts by path, and reads the file again through ReadDemoAt once
 * its size or modification time differs.
 */
#include "browser/demotext.h"

#include "base/filename.h"

#include <QDir>

#include <filesystem>

namespace kelbo {

namespace {

// A tooltip names this many players; a full server would make it wider than the screen.
constexpr std::size_t kToolTipPlayers = 8;

// One "Label: value" line, the form of every line in the tooltip and the details text.
QString Line(const QString &label, const QString &value)
{
    return label + QStringLiteral(": ") + value;
}

} // namespace

demo::DemoInfo ReadDemoAt(const QString &path)
{
#ifdef _WIN32
    // On Windows the path goes as UTF-16, which is the native form std::filesystem takes there.
    return demo::ReadDemoInfo(std::filesystem::path(path.toStdWString()));
#else
    // The name's own bytes, also where they are not UTF-8.
    return demo::ReadDemoInfo(std::filesystem::path(FileNameBytes(path).toStdString()));
#endif
}

QString Text(const std::string &utf8)
{
    return QString::fromStdString(utf8);
}

QString PlayerListText(const demo::DemoInfo &info, std::size_t most)
{
    QStringList players;
    for (const demo::Player &player : info.Players) {
        // The cap is checked before each player is added: with most 8 and 11 players, eight names
        // are listed and then "and 3 more".
        if (static_cast<std::size_t>(players.size()) == most) {
            players << QStringLiteral("and %1 more").arg(info.Players.size() - most);
            break;
        }
        QString text = Text(player.Name);
        // A negative team means none is given, and the name is shown alone.
        if (player.Team >= 0)
            text += QStringLiteral(" (") + Text(demo::TeamName(player.Team)) + QLatin1Char(')');
        players << text;
    }
    return players.isEmpty() ? QStringLiteral("none found") : players.join(QStringLiteral(", "));
}

QString DemoStateText(const demo::DemoInfo &info)
{
    QString text = Text(demo::DescribeStatus(info));
    if (!info.Problem.empty())
        text += QStringLiteral(" (") + Text(info.Problem) + QLatin1Char(')');
    return text;
}

QString DemoToolTip(const EntryDetails &details, const demo::DemoInfo &info, const QLocale &locale)
{
    QString text = EntryToolTip(details, false, locale);
    // An entry that no longer exists gets only the general tooltip, with no demo lines.
    if (!details.exists)
        return text;
    QStringList lines;
    // A file that is not a demo, or cannot be opened, gets one line saying so instead of empty
    // facts.
    if (info.Status == demo::DemoStatus::NotADemo || info.Status == demo::DemoStatus::CannotOpen) {
        lines << Line(QStringLiteral("Demo"), DemoStateText(info));
    } else {
        lines << Line(QStringLiteral("Map"), Text(info.Map));
        lines << Line(QStringLiteral("Server"), Text(info.Server));
        lines << Line(QStringLiteral("Mod"), Text(demo::ModName(info)));
        lines << Line(QStringLiteral("Players"), PlayerListText(info, kToolTipPlayers));
        lines << Line(QStringLiteral("Length"), Text(demo::FormatLength(info.LengthMs)));
        // The state line is added only for a demo that is not complete.
        if (info.Status != demo::DemoStatus::Complete)
            lines << Line(QStringLiteral("State"), Text(demo::DescribeStatus(info)));
    }
    return text + QLatin1Char('\n') + lines.join(QLatin1Char('\n'));
}

QString DemoDetailsText(const QString &path, const demo::DemoInfo &info)
{
    QStringList lines;
    lines << Line(QStringLiteral("File"), QDir::toNativeSeparators(DisplayFileName(path)));
    if (info.Status != demo::DemoStatus::NotADemo && info.Status != demo::DemoStatus::CannotOpen) {
        lines << Line(QStringLiteral("Map"), Text(info.Map));
        lines << Line(QStringLiteral("Server"), Text(info.Server));
        lines << Line(QStringLiteral("Mod"), Text(demo::ModName(info)));
        lines << Line(QStringLiteral("Game type"),
                      info.GameType < 0 ? QStringLiteral("not given") : Text(demo::GameTypeName(info.GameType)));
        lines << Line(QStringLiteral("Length"), Text(demo::FormatLength(info.LengthMs)));
        lines << Line(QStringLiteral("Map changes"), QString::number(info.MapChanges));
        for (const demo::MapPlay &level : info.Maps)
            lines << QStringLiteral("  ") + Text(level.Map) + QLatin1Char(' ') + Text(demo::FormatLength(level.LengthMs));
        lines << Line(QStringLiteral("Players"), QString::number(info.Players.size()));
        for (const demo::Player &player : info.Players) {
            QString line = QStringLiteral("  ") + Text(player.Name);
            if (player.Team >= 0)
                line += QStringLiteral(" (") + Text(demo::TeamName(player.Team)) + QLatin1Char(')');
            lines << line;
        }
    }
    lines << Line(QStringLiteral("State"), DemoStateText(info));
    // Every line ends with a newline, the last one included.
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

bool DemoMatchesSearch(const QString &name, const demo::DemoInfo *info, const QString &search)
{
    // The search is split on spaces with empty parts dropped. An empty or all-space search gives
    // no words, so the loop is skipped and every demo matches.
    const QStringList words = search.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        bool found = DisplayFileName(name).contains(word, Qt::CaseInsensitive);
        // Map, server and players are searched only once the demo has been read; an unread demo
        // can match by its name alone.
        if (!found && info) {
            found = Text(info->Map).contains(word, Qt::CaseInsensitive) ||
                    Text(info->Server).contains(word, Qt::CaseInsensitive);
            for (std::size_t i = 0; !found && i < info->Players.size(); ++i)
                found = Text(info->Players[i].Name).contains(word, Qt::CaseInsensitive);
        }
        if (!found)
            return false;
    }
    return true;
}

const demo::DemoInfo *DemoInfoCache::Find(const QString &path, qint64 size, const QDateTime &modified) const
{
    const auto found = entries_.constFind(path);
    // A hit needs the same size and modification time as when the facts were stored; any
    // difference counts as unknown.
    if (found == entries_.cend() || found->size != size || found->modified != modified)
        return nullptr;
    return &found->info;
}

void DemoInfoCache::Store(const QString &path, qint64 size, const QDateTime &modified, demo::DemoInfo info)
{
    // Replaces whatever was stored for the path before.
    entries_.insert(path, Entry{size, modified, std::move(info)});
}

const demo::DemoInfo &DemoInfoCache::Get(const QString &path)
{
    const EntryDetails details = ReadEntryDetails(path, false);
    if (const demo::DemoInfo *known = Find(path, details.size, details.modified))
        return *known;
    Store(path, details.size, details.modified, ReadDemoAt(path));
    // The entry is found again after Store, because the facts were moved into the hash.
    return entries_.find(path)->info;
}

} // namespace kelbo
