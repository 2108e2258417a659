#include "browser/showinfolder.h"

#include <QDir>
#include <QProcess>

namespace kelbo::native {

void ShowItemSelected(const QString &path, std::function<void(bool shown)> done)
{
    // Explorer takes "/select," and the path as one argument of its own making, which
    // Qt's quoting of arguments would break.
    QProcess explorer;
    explorer.setProgram(QStringLiteral("explorer.exe"));
    explorer.setNativeArguments(QStringLiteral("/select,\"%1\"").arg(QDir::toNativeSeparators(path)));
    done(explorer.startDetached());
}

} // namespace kelbo::native
