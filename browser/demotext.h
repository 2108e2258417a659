#pragma once
// What the browser says about a demo's contents, without widgets: the tooltip, the
// text the details window copies, the search of the demo list, and the facts read
// once per file and kept while the file stays as it was.

#include "browser/filecommands.h"
#include "demo/demoinfo.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace kelbo {

// Reads the demo at `path` (a name from the walks, every byte of it kept).
demo::DemoInfo ReadDemoAt(const QString &path);

QString Text(const std::string &utf8);
// "Tuvok (red), Seven of Nine (blue)"; "none found" when there are none. Past `most`
// players: "and N more".
QString PlayerListText(const demo::DemoInfo &info, std::size_t most = SIZE_MAX);
// The demo's state as a line: "complete", "cut short after 3:12 (the file ends inside a message)".
QString DemoStateText(const demo::DemoInfo &info);

// The tooltip of a demo: size and date as for any entry, then map, server, mod,
// players and length, and the state when the file is not complete.
QString DemoToolTip(const EntryDetails &details, const demo::DemoInfo &info, const QLocale &locale);

// Everything the reader found, as plain text lines, for the clipboard.
QString DemoDetailsText(const QString &path, const demo::DemoInfo &info);

// Whether `search` (words, any case) is found in the demo's name, map, server or a
// player's name: every word somewhere. An empty search matches everything.
bool DemoMatchesSearch(const QString &name, const demo::DemoInfo *info, const QString &search);

// The facts of demos already read, each with the size and time of the file it was read
// from: a file that changed is read again.
class DemoInfoCache {
public:
    // The facts of `path` when they are known for a file of this size and time.
    const demo::DemoInfo *Find(const QString &path, qint64 size, const QDateTime &modified) const;
    void Store(const QString &path, qint64 size, const QDateTime &modified, demo::DemoInfo info);
    // Reads the file when it is not known as it is now.
    const demo::DemoInfo &Get(const QString &path);

private:
    struct Entry {
        qint64 size = -1;
        QDateTime modified;
        demo::DemoInfo info;
    };
    QHash<QString, Entry> entries_;
};

} // namespace kelbo
