#pragma once

#include <QString>

class QFileDialog;
class QWidget;

namespace marlox {

// An open or save panel with a title and an explanatory message under the file list.
// Qt's own dialog is used (not the desktop's) because only it can carry the message,
// and it behaves the same on every desktop. The caller owns the dialog.
QFileDialog *createFilePanel(QWidget *parent, const QString &title, const QString &message);

} // namespace marlox
