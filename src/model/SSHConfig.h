#pragma once

#include "model/ConnectionEnums.h"

#include <QHashFunctions>
#include <QJsonObject>
#include <QString>

#include <optional>

namespace marlox {

// How a connection reaches its server through an SSH tunnel.
struct SSHConfig {
    QString host;
    qint64 port = 22;
    QString user;
    SSHAuth auth = SSHAuth::agent;
    QString keyPath; // the private key file, may begin with "~"; used only for keyFile

    // One line telling how the tunnel authenticates.
    QString authenticationSummary() const;
    // What is wrong with the private key file, read from the file system on every call;
    // nothing when the key file is fine or none is used.
    std::optional<QString> keyFileIssue() const;

    // All five keys, always.
    QJsonObject toJson() const;
    // All five keys are required and must have the right type.
    static std::optional<SSHConfig> fromJson(const QJsonObject &object);

    friend bool operator==(const SSHConfig &, const SSHConfig &) = default;
};
size_t qHash(const SSHConfig &ssh, size_t seed = 0);

// A leading "~" or "~user" replaced by that home folder; other paths, and those of
// unknown users, come back unchanged.
QString expandTilde(const QString &path);

} // namespace marlox
