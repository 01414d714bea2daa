#pragma once

#include "concurrency/CancelToken.h"
#include "model/SSHConfig.h"
#include "platform/SSHPrograms.h"
#include "platform/SSHTunnelError.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <chrono>
#include <memory>
#include <optional>

class QProcess;

namespace marlox {

// A server's host keys as ssh-keyscan read them, with the fingerprint text shown to the
// user. Trusting a host appends exactly these lines: a second scan could return a key
// the user never saw.
struct HostKeyScan {
    QString host;
    qint64 port = 0;
    QString fingerprint;
    QByteArray keyLines;
};

// A local port forward run by the system's ssh client: 127.0.0.1 at localPort() leads to
// the database host and port as the SSH server sees them. A tunnel exists only once the
// forward accepts connections; destroying it ends the ssh process.
class SSHTunnel : public QObject {
    Q_OBJECT

public:
    using Error = SSHTunnelError;

    static constexpr std::chrono::seconds kDefaultTimeout{20};

    // Starts ssh and waits, polling every 100 ms without blocking the thread, until the
    // forward accepts a connection, ssh exits or `timeout` passes. `secret` is the SSH
    // password or the key's passphrase; it reaches ssh only through the askpass script
    // and the child's environment. Throws Error, or DatabaseError when the askpass
    // script cannot be written, or TaskCancelled once `cancel` is cancelled; ssh is gone
    // again when it throws.
    static QCoro::Task<std::unique_ptr<SSHTunnel>> open(SSHConfig config, std::optional<QString> secret,
                                                        QString targetHost, qint64 targetPort,
                                                        bool acceptNewHostKeys,
                                                        std::optional<QString> knownHostsFile,
                                                        std::chrono::seconds timeout,
                                                        SSHPrograms tools = SSHPrograms::system(),
                                                        CancelToken cancel = {});

    ~SSHTunnel() override;

    quint16 localPort() const { return m_localPort; }
    const SSHConfig &config() const { return m_config; }
    // The ssh child, or nothing once it has been stopped.
    QProcess *process() const { return m_process; }
    // All ssh has written to its standard error so far, trimmed.
    QString stderrText() const;
    // Whether ssh has exited by itself, waiting at most `grace` for it. Asks the system,
    // not only the event loop: a connection through the forward learns of the drop the
    // moment ssh's sockets close, a moment before ssh has ended. False once stop() has
    // ended it.
    bool hasExited(std::chrono::milliseconds grace);
    // Why ssh ended, as ended() reports it: its last line, or a plain statement that it
    // exited.
    QString endReason();

    // Ends ssh (and whatever it started) without waiting for it. Safe to call again.
    // A tunnel stopped this way never signals ended().
    void stop();
    // How many stopped ssh children have not been reaped yet; the program turns its event
    // loop until this is zero so that no ssh outlives it.
    static int stoppingCount();

    // The server's host keys and their fingerprint text: each key's type and SHA256
    // fingerprint ("ED25519 SHA256:…"), one a line, or the raw key lines when ssh-keygen
    // prints nothing. Nothing when no key could be read.
    static QCoro::Task<std::optional<HostKeyScan>> hostKeyFingerprint(QString host, qint64 port,
                                                                      SSHPrograms tools = SSHPrograms::system());

    // Appends the scanned keys, host names hashed, to the known-hosts file (ssh's
    // default one when none is given). Offer it only for an unknown key: when open()
    // fails with Error::hostKeyChanged(), the key on file differs from the server's, and
    // appending the new one would silently accept a possible impostor. Throws Error when the scan holds no key, and
    // DatabaseError when the file cannot be written.
    static void trustHost(const HostKeyScan &scan, const std::optional<QString> &knownHostsFile = std::nullopt);

    // Logs in and opens a forward once, then ends ssh: success means the server took the
    // credentials and its host key is already trusted. Throws what open() throws.
    static QCoro::Task<void> testAuthentication(SSHConfig config, std::optional<QString> secret,
                                                std::optional<QString> knownHostsFile,
                                                SSHPrograms tools = SSHPrograms::system(), CancelToken cancel = {});

Q_SIGNALS:
    // ssh ended on its own once the tunnel was up (killed, the SSH server gone, the
    // keep-alives unanswered); `reason` is the last line ssh wrote, or a plain statement
    // that it exited when it wrote nothing.
    void ended(const QString &reason);

private:
    SSHTunnel(SSHConfig config, quint16 localPort);

    void processEnded();

    void collectStderr();
    QCoro::Task<void> waitUntilReady(std::chrono::seconds timeout, CancelToken cancel);

    SSHConfig m_config;
    quint16 m_localPort = 0;
    QProcess *m_process = nullptr;
    QByteArray m_stderr;
};

} // namespace marlox
