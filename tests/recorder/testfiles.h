#pragma once
// Small file fixtures for the recorder tests.

#include "tests/common/files.h"
#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kelbo::test {

// Whether file permissions stop this process. Root (as in CI) writes anything, and a
// test of a refused write would then prove nothing: such tests skip instead.
bool PermissionsEnforced();
constexpr const char *kRootSkipReason =
    "file permissions are not enforced for this user (root): a refused write cannot be made";

void SetMode(const QString &path, unsigned mode);

// The names in a folder, hidden ones included, sorted.
QStringList FolderEntries(const QString &folder);

} // namespace kelbo::test
