#pragma once
// Small file fixtures for the tests of files the program writes.

#include "tests/common/files.h"
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kelbo::test {

// The names in a folder, hidden ones included, sorted.
QStringList FolderEntries(const QString &folder);

// Whether a regular file (or a link to one) of that name exists.
bool FileExists(const QString &path);

// The script's 8-bit text read back: the inverse of ToAnsi.
QString FromAnsi(const QByteArray &bytes);

} // namespace kelbo::test
