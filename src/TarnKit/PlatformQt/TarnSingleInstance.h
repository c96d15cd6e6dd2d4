#pragma once

// One running instance per user, desktop session and data folder. The first
// launch listens on a QLocalServer named after the bundle identifier, the user
// id, the session and the data folder; a later launch in the same session on
// the same folder connects, asks it to reopen its window, waits for the answer
// and should then exit 0. A launch on another display gets an instance of its
// own: a window raised on a display nobody looks at would leave the user with
// nothing. So does a launch on another data folder (another HOME): the running
// instance would show the user data that is not the data they asked for.
//
//     tarn::TarnSingleInstance instance;
//     switch (instance.claim()) {
//     case tarn::TarnSingleInstance::Claim::reopenedRunningInstance: return 0;
//     case tarn::TarnSingleInstance::Claim::failed: /* run alone */ break;
//     case tarn::TarnSingleInstance::Claim::primary: break;
//     }
//     connect(&instance, &TarnSingleInstance::reopenRequested,
//             &delegate, &TarnAppActivationDelegate::handleReopen);
//
// The check and the listen happen under a lock file, so two launches at the
// same moment cannot both become primary; a socket left by a crashed instance
// is removed. The socket is only accessible to the user.
//
// Threads: the GUI thread (claim blocks it for at most the answer time-out).

#include <QObject>
#include <QProcessEnvironment>
#include <QString>
#include <chrono>

class QLocalServer;

namespace tarn {

class TarnSingleInstance : public QObject {
    Q_OBJECT
public:
    enum class Claim {
        primary,                 // this process listens now
        reopenedRunningInstance, // another instance took the request: exit 0
        failed,                  // neither: no server could be made
    };

    static constexpr std::chrono::milliseconds answerTimeout{2000};

    // "<bundle identifier>-<uid>-<session>", where the session is a short hash
    // of the Wayland and X displays (the X screen number left out), or of the
    // session bus address where there is no display, read from `environment`,
    // together with `dataFolder` (a path, compared as given: the caller passes
    // it resolved).
    static QString defaultServerName(
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
        const QString& dataFolder = {});

    explicit TarnSingleInstance(QString serverName = defaultServerName(),
                                QObject* parent = nullptr);
    ~TarnSingleInstance() override;

    Claim claim();
    const QString& serverName() const { return m_serverName; }
    bool isListening() const;

signals:
    // A later launch asked this instance to reopen its window.
    void reopenRequested();

private:
    enum class Answer { reopened, noServer, noAnswer };
    // Connects and asks the instance behind the name to reopen.
    Answer askRunningInstance();
    void acceptConnections();

    QString m_serverName;
    QLocalServer* m_server = nullptr;
};

} // namespace tarn
