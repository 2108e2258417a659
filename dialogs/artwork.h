#pragma once
// The program's own artwork, drawn at run time in a starship-console style.

#include <QPixmap>
#include <QString>

namespace kelbo::art {

QPixmap BackgroundSmall();   // 575 x 367: the compact layout
QPixmap BackgroundBig();     // 575 x 524: the expanded layout
QPixmap Command(const QString &label); // 132 x 29 command picture ("Enable", ...)
QPixmap InfoSign();          // 29 x 29 "i" sign
QPixmap FolderSign();        // 25 x 17
QPixmap Logo();              // 97 x 72

} // namespace kelbo::art
