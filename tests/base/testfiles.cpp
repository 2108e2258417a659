/*
 * Helpers for the tests. FolderEntries lists every entry, hidden and system ones too, sorted by
 * name. FileExists is false for empty text and otherwise asks QFileInfo whether the path is a
 * file. FromAnsi reads bytes as Latin-1.
 */
#include "tests/base/testfiles.h"

#include <QDir>
#include <QFileInfo>

namespace kelbo::test {

QStringList FolderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                      QDir::NoDotAndDotDot,
                                  QDir::Name);
}

bool FileExists(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isFile();
}

QString FromAnsi(const QByteArray &bytes)
{
    return QString::fromLatin1(bytes);
}

} // namespace kelbo::test
