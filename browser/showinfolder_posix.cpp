#include "browser/showinfolder.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QStringList>

namespace kelbo::native {

namespace {

const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
// A file manager that the bus starts for the call answers once it runs; one that has
// not answered by then is taken for absent, and the folder is opened instead.
constexpr int kFileManagerReplyMs = 10000;

} // namespace

void ShowItemSelected(const QString &path, std::function<void(bool shown)> done)
{
    // The first use connects; nothing at start-up waits for the bus.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        done(false);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath,
                                                       kFileManagerService, QStringLiteral("ShowItems"));
    // The items as file URLs, and no start-up notification id.
    call << QStringList{FileUrl(path).toString(QUrl::FullyEncoded)} << QString();
    auto *reply = new QDBusPendingCallWatcher(bus.asyncCall(call, kFileManagerReplyMs));
    QObject::connect(reply, &QDBusPendingCallWatcher::finished, reply, [reply, done = std::move(done)] {
        reply->deleteLater();
        done(!reply->isError());
    });
}

} // namespace kelbo::native
