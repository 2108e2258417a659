/*
 * Lists a folder's entries, hidden and system ones included but without . and .., sorted by name,
 * so tests can compare folder contents.
 */
#include "tests/recorder/testfiles.h"

#include <QDir>

namespace kelbo::test {

QStringList FolderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace kelbo::test
