/*
 * Builds file dialogs and remembers, in the user's settings, the folder of the last file chosen. A
 * panel made with lastUsed reads that folder when created and writes it back when a file is
 * selected; cancelling leaves it as it was.
 */
#include "views/shared/FilePanel.h"

#include "platform/UserDefaults.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

#include <memory>

namespace marlox {

namespace {

const QString kLastFolderKey = QStringLiteral("filePanelFolder");

QString lastFolder()
{
    const QString stored = userDefaults().value(kLastFolderKey).toString();
    return !stored.isEmpty() && QFileInfo(stored).isDir() ? stored : QDir::homePath();
}

void rememberFolderOf(const QString &path)
{
    // absolutePath() drops the file name, so /data/in/a.csv stores /data/in.
    if (!path.isEmpty())
        userDefaults().setValue(kLastFolderKey, QFileInfo(path).absolutePath());
}

} // namespace

QFileDialog *createFilePanel(QWidget *parent, const QString &title, const QString &message, PanelFolder folder)
{
    auto *panel = new QFileDialog(parent, title);
    // Comes before layout() is asked for below: Qt's own dialog has the grid that the message goes
    // into.
    panel->setOption(QFileDialog::DontUseNativeDialog);
    if (!message.isEmpty()) {
        auto *note = new QLabel(message, panel);
        note->setTextFormat(Qt::PlainText);
        note->setObjectName(QStringLiteral("panelMessage"));
        note->setWordWrap(true);
        // Rows count from 0, so rowCount() is the first free row: with 4 rows the note goes into
        // row 4, across all columns.
        if (auto *grid = qobject_cast<QGridLayout *>(panel->layout()))
            grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    }
    if (folder == PanelFolder::lastUsed) {
        // Never the working folder of whoever started the program.
        panel->setDirectory(lastFolder());
        QObject::connect(panel, &QFileDialog::fileSelected, panel, &rememberFolderOf);
    }
    return panel;
}

std::optional<QString> chooseExistingFile(QWidget *parent, const QString &title)
{
    // The panel is deleted on every return, rather than staying with its parent until that goes.
    const std::unique_ptr<QFileDialog> panel(createFilePanel(parent, title, QString()));
    panel->setAcceptMode(QFileDialog::AcceptOpen);
    panel->setFileMode(QFileDialog::ExistingFile);
    if (panel->exec() != QDialog::Accepted || panel->selectedFiles().isEmpty())
        return std::nullopt;
    return panel->selectedFiles().constFirst();
}

} // namespace marlox
