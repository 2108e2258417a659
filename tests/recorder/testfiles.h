#pragma once
// Small file fixtures for the recorder tests.

#include "tests/common/files.h"
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kelbo::test {

// The names in a folder, hidden ones included, sorted.
QStringList FolderEntries(const QString &folder);

} // namespace kelbo::test
