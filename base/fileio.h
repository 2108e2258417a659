#pragma once
// Small file-system helpers shared by the settings file, the script writer and the
// remedies of failure reports (which folder may be written).

#include <QByteArray>
#include <QString>

namespace kelbo {

// Joins a folder and a name with the native separator. An empty folder gives the
// name in the root, as a folder text that was never chosen does.
QString JoinPath(const QString &folder, const QString &name);

// The entry `name` in `folder`, matched in any letter case when no entry of that
// exact name exists (the game's files come from a case-blind file system).
// Returns the exact spelling when nothing matches.
QString FindEntryAnyCase(const QString &folder, const QString &name);

// Whether an entry of that name exists, with any attributes (folders included).
bool EntryExists(const QString &path);

// Whether this process may create files in `folder`: asked by making one, so that the
// answer holds whatever decides it (permissions, access lists, a read-only mount).
bool FolderWritable(const QString &folder);

// Makes `folder` and every missing folder above it. Throws EInOutError.
void MakeFolders(const QString &folder);

// Replaces `path` with `content` in one step: writes a temporary file beside it and
// renames it over the old one, so a reader never sees half a file and a failed write
// never destroys the old one. An existing file without write access is refused with
// "File access denied" as an in-place write would be. A link is written through (it
// stays a link) and the new file keeps the old one's permissions. Where the folder
// refuses the temporary file but the file itself may be written, it is written in place
// (and flushed to disk) instead. After a replacement, the hidden temporary files of
// earlier ones of the same file that a kill left in the folder are removed once they are
// over an hour old. Throws EInOutError.
void WriteFileAtomically(const QString &path, const QByteArray &content);

} // namespace kelbo
