/*
 * Builds and runs the file dialog for picking a private key. choose() owns the dialog from
 * createPanel() until it returns, and createPanel() opens it in the folder that startFolder()
 * derives from the current path.
 */
#include "views/shared/SSHKeyPicker.h"

#include "views/shared/FilePanel.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>

#include <memory>

namespace marlox {

QString SSHKeyPicker::startFolder(const QString &currentPath)
{
    if (currentPath.isEmpty())
        return QDir::homePath() + QStringLiteral("/.ssh");
    QString path = currentPath;
    // Only a ~ alone or before a slash is expanded: ~/keys/id becomes the home path followed by
    // /keys/id, while ~name/id stays as written.
    if (path == u'~' || path.startsWith(QStringLiteral("~/")))
        path.replace(0, 1, QDir::homePath());
    // Taken from the path's text, so the file need not exist; a bare file name gives ".".
    return QFileInfo(path).path();
}

QFileDialog *SSHKeyPicker::createPanel(const QString &currentPath, QWidget *parent)
{
    QFileDialog *panel = createFilePanel(
        parent, QStringLiteral("Choose SSH Private Key"),
        QStringLiteral("Choose the private key, not the .pub file. The key stays on this computer; keep it at the "
                       "selected location."),
        PanelFolder::callerSets);
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    // Keys usually live in ~/.ssh and have no extension: no type filter, hidden shown.
    panel->setFilter(QDir::AllEntries | QDir::Hidden | QDir::NoDot);
    panel->setLabelText(QFileDialog::Accept, QStringLiteral("Use Key"));
    panel->setDirectory(startFolder(currentPath));
    return panel;
}

std::optional<QString> SSHKeyPicker::choose(const QString &currentPath, QWidget *parent)
{
    const std::unique_ptr<QFileDialog> panel(createPanel(currentPath, parent));
    if (panel->exec() != QDialog::Accepted || panel->selectedFiles().isEmpty())
        return std::nullopt;
    return panel->selectedFiles().constFirst();
}

} // namespace marlox
