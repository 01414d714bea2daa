#pragma once

#include <QString>

#include <optional>

class QFileDialog;
class QWidget;

namespace marlox {

// Where a file panel starts: in the folder of the file last chosen in any panel of the
// program (the home folder before the first, or once that folder is gone), which the
// panel then remembers; or where its caller puts it, a panel whose Part names its folder
// (the SSH key's), which leaves the remembered folder alone.
enum class PanelFolder { lastUsed, callerSets };

// An open or save panel with a title and an explanatory message under the file list.
// Qt's own dialog is used (not the desktop's) because only it can carry the message,
// and it behaves the same on every desktop. The caller owns the dialog.
QFileDialog *createFilePanel(QWidget *parent, const QString &title, const QString &message,
                             PanelFolder folder = PanelFolder::lastUsed);

// Runs an open panel for one existing file of any type; the chosen file's path, or
// nothing when the user cancels.
std::optional<QString> chooseExistingFile(QWidget *parent, const QString &title);

} // namespace marlox
