#pragma once

#include <QString>

#include <optional>

class QFileDialog;
class QWidget;

namespace marlox {

// The panel in which the user picks an SSH private key file. Only the chosen path is
// kept (in the connection's SSH settings); the key file stays where it is.
class SSHKeyPicker {
public:
    // Runs the panel modally; the chosen file's path, or nothing when cancelled.
    static std::optional<QString> choose(const QString &currentPath, QWidget *parent = nullptr);

    // The panel as choose() shows it: one existing file (hidden files shown, any name),
    // starting in startFolder(currentPath).
    static QFileDialog *createPanel(const QString &currentPath, QWidget *parent = nullptr);

    // The folder holding the current key ("~" stands for the home folder), or ~/.ssh
    // when there is none yet.
    static QString startFolder(const QString &currentPath);

    SSHKeyPicker() = delete;
};

} // namespace marlox
