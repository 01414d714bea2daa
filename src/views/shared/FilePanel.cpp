#include "views/shared/FilePanel.h"

#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>

namespace marlox {

QFileDialog *createFilePanel(QWidget *parent, const QString &title, const QString &message)
{
    auto *panel = new QFileDialog(parent, title);
    panel->setOption(QFileDialog::DontUseNativeDialog);
    auto *note = new QLabel(message, panel);
    note->setTextFormat(Qt::PlainText);
    note->setObjectName(QStringLiteral("panelMessage"));
    note->setWordWrap(true);
    if (auto *grid = qobject_cast<QGridLayout *>(panel->layout()))
        grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());
    return panel;
}

} // namespace marlox
