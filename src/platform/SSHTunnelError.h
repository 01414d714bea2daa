#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

namespace marlox {

// Every way a tunnel can fail to come up, carried as one text: ssh's own output, a
// refusal of ours, or a time-out. Callers show the text and look at it for host-key
// trouble, which they answer differently from an ordinary failure.
class SSHTunnelError : public std::exception {
public:
    QString stderrText;

    explicit SSHTunnelError(QString text) : stderrText(std::move(text)) {}

    // The text, or "ssh exited unexpectedly" when ssh said nothing.
    QString localizedDescription() const;

    // ssh refused the server's host key: it is not yet known, or it has changed.
    bool hostKeyVerificationFailed() const;
    // The known key and the server's key differ. That may be an attack, so it must be
    // shown as a warning and never be answered with a one-click trust.
    bool hostKeyChanged() const;

    const char *what() const noexcept override;

private:
    mutable QByteArray m_what;
};

} // namespace marlox
