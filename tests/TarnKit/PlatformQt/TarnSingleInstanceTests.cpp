#include "TarnKit/PlatformQt/TarnSingleInstance.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

namespace tarn {
namespace {

// A name no other run of the suite (or a running application) uses.
QString uniqueName(const char* label) {
    return QStringLiteral("quiller-test-%1-%2-%3")
        .arg(QString::fromLatin1(label))
        .arg(::getpid())
        .arg(QDateTime::currentMSecsSinceEpoch());
}

QString probePath() {
    return QStringLiteral(QUILLER_SINGLE_INSTANCE_PROBE);
}

QProcessEnvironment sessionEnvironment(const char* wayland, const char* x11, const char* bus) {
    QProcessEnvironment environment;
    const auto put = [&](const char* name, const char* value) {
        if (value)
            environment.insert(QString::fromLatin1(name), QString::fromLatin1(value));
    };
    put("WAYLAND_DISPLAY", wayland);
    put("DISPLAY", x11);
    put("DBUS_SESSION_BUS_ADDRESS", bus);
    return environment;
}

// The name carries the bundle identifier and the user, then tells desktop
// sessions apart (by their displays, else by their session bus) and, within
// one, data folders.
TEST(TarnSingleInstance, DefaultNameIsPerUserDesktopSessionAndDataFolder) {
    const QString name =
        TarnSingleInstance::defaultServerName(sessionEnvironment(nullptr, ":0", nullptr));
    EXPECT_TRUE(name.startsWith(QStringLiteral("com.corvane.quiller-%1-").arg(::getuid())))
        << name.toStdString();
    EXPECT_LT(name.size(), 64) << "a socket path has little room";

    struct Case {
        const char* what;
        QProcessEnvironment first;
        QProcessEnvironment second;
        bool sameInstance;
        const char* firstFolder = "";
        const char* secondFolder = "";
    };
    const Case cases[] = {
        {"another X display", sessionEnvironment(nullptr, ":0", "unix:path=/a"),
         sessionEnvironment(nullptr, ":1", "unix:path=/a"), false},
        {"a screen of the same display", sessionEnvironment(nullptr, ":0", nullptr),
         sessionEnvironment(nullptr, ":0.0", nullptr), true},
        {"a remote display", sessionEnvironment(nullptr, "localhost:10.0", nullptr),
         sessionEnvironment(nullptr, ":10", nullptr), false},
        {"another Wayland display", sessionEnvironment("wayland-0", ":0", nullptr),
         sessionEnvironment("wayland-1", ":0", nullptr), false},
        {"the display decides, not the bus", sessionEnvironment(nullptr, ":0", "unix:path=/a"),
         sessionEnvironment(nullptr, ":0", "unix:path=/b"), true},
        {"no display: another bus", sessionEnvironment(nullptr, nullptr, "unix:path=/a"),
         sessionEnvironment(nullptr, nullptr, "unix:path=/b"), false},
        {"no display: the same bus", sessionEnvironment(nullptr, nullptr, "unix:path=/a"),
         sessionEnvironment(nullptr, nullptr, "unix:path=/a"), true},
        {"another data folder on the same display (another HOME and bus)",
         sessionEnvironment(nullptr, ":0", "unix:path=/a"),
         sessionEnvironment(nullptr, ":0", "unix:path=/b"), false, "/home/a/.local/share/Quiller",
         "/home/b/.local/share/Quiller"},
        {"the same data folder", sessionEnvironment(nullptr, ":0", nullptr),
         sessionEnvironment(nullptr, ":0", nullptr), true, "/home/a/.local/share/Quiller",
         "/home/a/.local/share/Quiller"},
    };
    for (const Case& c : cases) {
        const QString first =
            TarnSingleInstance::defaultServerName(c.first, QString::fromUtf8(c.firstFolder));
        const QString second =
            TarnSingleInstance::defaultServerName(c.second, QString::fromUtf8(c.secondFolder));
        EXPECT_EQ(first == second, c.sameInstance) << c.what;
    }
}

TEST(TarnSingleInstance, SecondLaunchReopensTheFirstAndExitsZero) {
    const QString name = uniqueName("two");
    QProcess first;
    first.start(probePath(), {name});
    ASSERT_TRUE(first.waitForStarted(5000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return first.canReadLine(); }, 10000))
        << first.readAllStandardError().toStdString();
    EXPECT_EQ(first.readLine().trimmed(), "primary");

    QProcess second;
    second.start(probePath(), {name});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_EQ(second.readAllStandardOutput().trimmed(), "reopened-running");

    ASSERT_TRUE(first.waitForFinished(10000));
    EXPECT_EQ(first.exitCode(), 0) << "the first instance saw no reopen";
    EXPECT_EQ(first.readAllStandardOutput().trimmed(), "reopened");
}

TEST(TarnSingleInstance, InProcessClaimsAndStaleSockets) {
    const QString name = uniqueName("inprocess");
    // A socket file left behind by a crash: nobody listens on it.
    {
        QLocalServer crashed;
        ASSERT_TRUE(crashed.listen(name));
        const QString path = crashed.fullServerName();
        crashed.close();
        QFile stale(path);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly)) << "could not leave a stale file";
    }
    TarnSingleInstance primary(name);
    EXPECT_EQ(primary.claim(), TarnSingleInstance::Claim::primary);
    EXPECT_TRUE(primary.isListening());
    EXPECT_EQ(primary.claim(), TarnSingleInstance::Claim::primary) << "claiming twice";

    // A client that sends garbage is dropped and no reopen is reported.
    QSignalSpy reopens(&primary, &TarnSingleInstance::reopenRequested);
    QLocalSocket intruder;
    intruder.connectToServer(name);
    ASSERT_TRUE(intruder.waitForConnected(2000));
    intruder.write("shutdown\n");
    intruder.flush();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return intruder.state() == QLocalSocket::UnconnectedState; }, 3000));
    EXPECT_EQ(reopens.count(), 0);
}

} // namespace
} // namespace tarn
