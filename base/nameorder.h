#pragma once
// The order in which the program lists names of files and folders.

#include <QString>
#include <QStringList>

namespace kelbo {

// Alphabetical ignoring case, as the user reads a list; names that differ only in case
// keep a fixed order among themselves (the exact spelling breaks the tie).
bool EntryLess(const QString &a, const QString &b);
void SortEntries(QStringList &entries);

} // namespace kelbo
