#pragma once
// Files and folders the browser tests build for themselves: a game folder with demos
// and screenshots, small TGA pictures, stand-ins for the game.

#include "tests/common/files.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <cstdint>
#include <ostream>

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

namespace kelbo::test {

// Writes a file (and its folders) with some bytes of its own.
void Touch(const QString &path);

// A JPEG file of one colour, written by Qt's own encoder.
void WriteJpeg(const QString &path, int width, int height);

// A temporary game folder, removed with the object. Path() has no trailing separator.
class GameFolder {
public:
    GameFolder();
    QString Path() const { return dir_.path(); }
    // `relative` is written with '/' and without a leading one.
    QString File(const QString &relative) const { return dir_.path() + QLatin1Char('/') + relative; }
    void TouchFile(const QString &relative) const { Touch(File(relative)); }

private:
    QTemporaryDir dir_;
};

// The fixture tree of the list tests: demos and screenshots in the game folder, in
// baseEF and in a mod folder, names in both cases, a hidden file, a hidden folder, a
// link loop, a folder whose name matches, and files that must not be listed.
void BuildBrowserTree(const GameFolder &game);
// What the lists must hold for that tree, in the list boxes' order.
QStringList ExpectedDemoEntries();
QStringList ExpectedImageEntries();

// Writes an executable shell script that appends to `log` its working folder, then
// its arguments one per line, then "--end--".
void WriteRecordingScript(const QString &path, const QString &log);

// Waits (at most ten seconds) until `log` holds a complete record; returns its lines.
QStringList WaitForRecord(const QString &log);

} // namespace kelbo::test
