/*
 * Lays out the warning, the statements concerned and the connection's name, and passes the answer
 * to the tab. Both buttons clear the tab's pending confirmation, and Run Anyway then starts the
 * run; neither handler calls accept or reject itself. The handlers keep the plain tab pointer, so
 * the tab must outlive the clicks.
 */
#include "views/query/UnsafeConfirmationSheet.h"

#include "session/TabModel.h"
#include "views/shared/ExactTextArea.h"
#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SystemColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlox {

UnsafeConfirmationSheet::UnsafeConfirmationSheet(TabModel *tab, const UnsafeConfirmation &confirmation,
                                                 const QString &connectionName, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("unsafeConfirmation"));
    setWindowTitle(tr("This will modify or drop data"));
    QVBoxLayout *stack = SheetParts::setUp(*this, 560, 10);
    stack->addWidget(SheetParts::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"),
                                             tr("This will modify or drop data"), Fonts::headline(),
                                             SystemColors::orange(), this));
    auto *note = new QLabel(tr("These statements delete or update without a WHERE clause, or drop objects:"), this);
    note->setFont(Fonts::callout());
    note->setWordWrap(true);
    stack->addWidget(note);
    // The join puts separators only between statements, so the last one gets its semicolon here:
    // "DELETE FROM a" and "DROP TABLE b" show as two lines, each ending in one.
    ExactTextArea *box = SheetParts::sqlBox(confirmation.statements.join(QStringLiteral(";\n")) + u';', 60, 220, this);
    box->setObjectName(QStringLiteral("statements"));
    stack->addWidget(box);
    auto *connection = new QLabel(tr("Connection: ") + connectionName, this);
    // Keeps a name that contains markup characters from being shown as rich text.
    connection->setTextFormat(Qt::PlainText);
    connection->setObjectName(QStringLiteral("connection"));
    connection->setFont(Fonts::caption());
    SheetParts::makeSecondary(*connection);
    stack->addWidget(connection);

    QHBoxLayout *buttons = SheetParts::trailingButtonRow();
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    cancel->setAutoDefault(false);
    auto *run = new QPushButton(tr("Run Anyway"), this);
    run->setObjectName(QStringLiteral("runAnyway"));
    buttons->addWidget(cancel);
    buttons->addWidget(run);
    stack->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, [tab] { tab->setUnsafeConfirmation(std::nullopt); });
    // Copied because confirmation is only a reference, which may no longer be valid when the
    // button is clicked. This is the full text to run, while the box lists
    // confirmation.statements.
    const QString sql = confirmation.sql;
    connect(run, &QPushButton::clicked, this, [tab, sql] {
        // Cleared before the run: done afterwards, it would wipe out any confirmation the run
        // itself had set.
        tab->setUnsafeConfirmation(std::nullopt);
        tab->run(sql, true, false);
    });
    SheetParts::makeDestructive(*run, *cancel);
}

} // namespace marlox
