#pragma once

#include <QObject>

namespace marlox {

// The software-update controller. A package-managed Linux install is updated by its
// package manager, so this one can never check: `canCheckForUpdates` stays false, the
// menu item stays disabled and nothing reaches the network.
class Updater : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    bool canCheckForUpdates() const { return false; }
    bool started() const { return m_started; }
    // Starts the update machinery once; later calls do nothing.
    void start() { m_started = true; }
    // A check the user asked for; does nothing while no check is possible.
    void checkForUpdates() {}

Q_SIGNALS:
    void canCheckForUpdatesChanged();

private:
    bool m_started = false;
};

} // namespace marlox
