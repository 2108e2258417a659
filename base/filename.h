#pragma once
// File names as the program carries them: every byte the file system stores, in a QString.
//
// File names are bytes, and not every name is valid UTF-8. A name keeps every byte it was
// found under: a byte that is not part of valid UTF-8 is carried as the code point
// U+DC00 + byte (a lone low surrogate, which no valid text holds), so that FileNameBytes
// gives back exactly the bytes FileNameFromBytes was given, and opens exactly that file.

#include <QByteArray>
#include <QString>

namespace kelbo {

QString FileNameFromBytes(const QByteArray &bytes);
QByteArray FileNameBytes(const QString &name);
// The text to show for such a name: each carried byte as U+FFFD.
QString DisplayFileName(const QString &name);

} // namespace kelbo
