#pragma once
// A session bus of the test program's own, and a file manager on it that records what it
// is asked to show, so that no test reaches the desktop's real bus and file manager.

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace kelbo::test {

// Started at the first call and named in DBUS_SESSION_BUS_ADDRESS from then on, for the
// rest of the program: Qt keeps its first session bus connection, so this must come
// before anything in the program connects to one. The bus offers no services of the
// system's (no activation), so a name no test owns is absent.
inline QString PrivateSessionBusAddress()
{
    static QString address;
    if (!address.isEmpty())
        return address;
    static QTemporaryDir dir;
    const QString config = dir.filePath(QStringLiteral("session.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    // The bus of a session, listening on an abstract socket, open to everyone.
    file.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig>\n"
               "  <type>session</type>\n"
               "  <listen>unix:tmpdir=/tmp</listen>\n"
               "  <auth>EXTERNAL</auth>\n"
               "  <policy context=\"default\">\n"
               "    <allow send_destination=\"*\" eavesdrop=\"true\"/>\n"
               "    <allow eavesdrop=\"true\"/>\n"
               "    <allow own=\"*\"/>\n"
               "  </policy>\n"
               "</busconfig>\n");
    file.close();
    // Ends with the application, whose child it is.
    auto *daemon = new QProcess(qApp);
    daemon->setProgram(QStringLiteral("dbus-daemon"));
    daemon->setArguments({QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                          QStringLiteral("--print-address=1")});
    daemon->start();
    if (!daemon->waitForStarted(5000)) {
        ADD_FAILURE() << "dbus-daemon cannot be started (scripts/setup.sh installs it)";
        return {};
    }
    while (!daemon->canReadLine() && daemon->waitForReadyRead(5000)) {
    }
    address = QString::fromUtf8(daemon->readLine()).trimmed();
    EXPECT_FALSE(address.isEmpty()) << "dbus-daemon gave no address";
    qputenv("DBUS_SESSION_BUS_ADDRESS", address.toUtf8());
    return address;
}

// The desktop's file manager interface, on a connection of its own to the private bus.
// Records the arguments of every ShowItems call; refuses them with an error while
// `refuse` is set.
class FakeFileManager : public QDBusVirtualObject {
public:
    static constexpr const char *kService = "org.freedesktop.FileManager1";

    FakeFileManager()
        : connection_(QDBusConnection::connectToBus(PrivateSessionBusAddress(), QStringLiteral("fake-file-manager")))
    {
        EXPECT_TRUE(connection_.isConnected()) << connection_.lastError().message().toStdString();
        EXPECT_TRUE(connection_.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), this));
        EXPECT_TRUE(connection_.registerService(QString::fromLatin1(kService)));
        // The program's own view of the session bus must be this one.
        EXPECT_TRUE(QDBusConnection::sessionBus().interface()->isServiceRegistered(QString::fromLatin1(kService)))
            << "the program reached another session bus than the tests' own";
    }
    ~FakeFileManager() override
    {
        connection_.unregisterService(QString::fromLatin1(kService));
        connection_.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
    }

    struct Call {
        QStringList uris;
        QString startupId;
        QString signature;
    };
    std::vector<Call> calls;
    bool refuse = false;

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.interface() != QLatin1String(kService) || message.member() != QLatin1String("ShowItems"))
            return false;
        const QList<QVariant> arguments = message.arguments();
        calls.push_back({arguments.value(0).toStringList(), arguments.value(1).toString(), message.signature()});
        connection.send(refuse ? message.createErrorReply(QDBusError::Failed, QStringLiteral("refused by the test"))
                               : message.createReply());
        return true;
    }
    QString introspect(const QString &) const override { return {}; }

private:
    QDBusConnection connection_;
};

} // namespace kelbo::test
