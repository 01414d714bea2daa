/*
 * Builds a dialog around a statement and runs the operation it was given once the user confirms.
 * run() first has any further loss asked about; its callback then sets m_running and starts
 * runTask(), which awaits the operation, keeps its error and closes the sheet if there is none.
 * The look depends on m_running, m_cascade and m_error: code that changes them calls refresh(),
 * which derives the SQL, the button text, the enabled controls and the error banner from them.
 */
#include "views/query/ConfirmSQLSheet.h"

#include "views/shared/ErrorBanner.h"
#include "views/shared/ExactTextArea.h"
#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"
#include "views/shared/SystemColors.h"
#include "views/window/LossConfirmation.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlox {

ConfirmSQLSheet::ConfirmSQLSheet(Content content, QWidget *parent)
    : QDialog(parent), m_content(std::move(content))
{
    m_stack = SheetParts::setUp(*this, 560, 10);
    setWindowTitle(m_content.title);

    QWidget *heading = m_content.destructive
                           ? SheetParts::symbolLabel(QStringLiteral("exclamationmark.triangle.fill"), m_content.title,
                                                     Fonts::headline(), SystemColors::red(), this)
                           : SheetParts::symbolLabel(QStringLiteral("terminal"), m_content.title, Fonts::headline(),
                                                     QColor(), this);
    heading->setObjectName(QStringLiteral("heading"));
    m_stack->addWidget(heading);

    if (!m_content.message.isEmpty()) {
        auto *message = new QLabel(m_content.message, this);
        // QLabel would otherwise guess the format, and a message with something like <b> in it
        // could be taken for rich text.
        message->setTextFormat(Qt::PlainText);
        message->setObjectName(QStringLiteral("message"));
        message->setFont(Fonts::callout());
        message->setWordWrap(true);
        SheetParts::makeSecondary(*message);
        m_stack->addWidget(message);
    }

    // Without the offer the toggle stays null and m_cascade false, so the plain statement is shown
    // and run; refresh() tests the pointer for this case.
    if (offersCascade()) {
        m_cascadeToggle = new QCheckBox(m_content.cascadeLabel, this);
        m_cascadeToggle->setObjectName(QStringLiteral("cascade"));
        m_stack->addWidget(m_cascadeToggle);
        m_cascadeMessage = new QLabel(m_content.cascadeMessage, this);
        m_cascadeMessage->setTextFormat(Qt::PlainText);
        m_cascadeMessage->setObjectName(QStringLiteral("cascadeMessage"));
        m_cascadeMessage->setFont(Fonts::callout());
        m_cascadeMessage->setWordWrap(true);
        SheetParts::tintText(*m_cascadeMessage, SystemColors::red());
        m_stack->addWidget(m_cascadeMessage);
        connect(m_cascadeToggle, &QCheckBox::toggled, this, [this](bool on) {
            m_cascade = on;
            refresh();
        });
    }

    m_sqlBox = SheetParts::sqlBox(m_content.sql, 50, 200, this);
    m_sqlBox->setObjectName(QStringLiteral("sql"));
    m_stack->addWidget(m_sqlBox);

    QHBoxLayout *buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    // The button is given a function instead of a text, because the SQL changes with the cascade
    // toggle.
    m_copy = SheetParts::copySQLButton([this] { return shownSQL(); }, this);
    m_cancel = new QPushButton(tr("Cancel"), this);
    m_cancel->setObjectName(QStringLiteral("cancel"));
    // Push buttons in a QDialog are auto-default, so without this Cancel could become the button
    // that Return presses.
    m_cancel->setAutoDefault(false);
    m_run = new QPushButton(this);
    m_run->setObjectName(QStringLiteral("run"));
    buttons->addWidget(m_copy);
    buttons->addStretch(1);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_run);
    m_stack->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &ConfirmSQLSheet::reject);
    connect(m_run, &QPushButton::clicked, this, &ConfirmSQLSheet::run);
    // Needs the widgets above to exist, and gives the Run button its first text.
    refresh();
    if (m_content.destructive) {
        SheetParts::makeDestructive(*m_run, *m_cancel);
    } else {
        SheetParts::makeProminent(*m_run);
        m_run->setFocus();
    }
}

bool ConfirmSQLSheet::offersCascade() const
{
    return m_content.cascadeSQL.has_value() && bool(m_content.cascadeAction);
}

QString ConfirmSQLSheet::shownSQL() const
{
    return m_cascade && m_content.cascadeSQL ? *m_content.cascadeSQL : m_content.sql;
}

void ConfirmSQLSheet::reject()
{
    // QDialog sends Escape and the closing of its window through reject() too, so this one test
    // covers them along with the Cancel button.
    if (m_running)
        return;
    QDialog::reject();
}

void ConfirmSQLSheet::run()
{
    if (m_running)
        return;
    const QPointer<ConfirmSQLSheet> self(this);
    // An empty std::function throws when called, so a missing loss check is turned into "no loss"
    // here. The current button text, which depends on the cascade, goes along with the question.
    proceedUnlessLossRefused(this, m_content.loss ? m_content.loss() : std::nullopt, m_content.lossQuestion,
                             m_run->text(), [self] {
                                 // Time may pass before the question is answered: the sheet can be
                                 // gone by then, or already running, so both are tested again.
                                 if (!self || self->m_running)
                                     return;
                                 // Set before refresh(), so the controls are disabled by the time
                                 // the operation starts.
                                 self->m_running = true;
                                 self->refresh();
                                 self->runTask();
                             });
}

QCoro::Task<void> ConfirmSQLSheet::runTask()
{
    QPointer<ConfirmSQLSheet> self(this);
    // Copied into the coroutine, so the function and what it captured live on if the sheet is
    // destroyed during the wait. The choice of variant is fixed at this point.
    const Operation operation = m_cascade && m_content.cascadeAction ? m_content.cascadeAction : m_content.perform;
    std::optional<DatabaseError> error;
    if (operation) {
        // Failure can come as a returned error or as an exception. Both end up in `error`, so an
        // exception cannot skip the reset of m_running below and leave the sheet impossible to
        // close.
        try {
            error = co_await operation();
        } catch (const DatabaseError &thrown) {
            error = thrown;
        } catch (...) {
            error = DatabaseError(tr("The statement could not run."));
        }
    }
    // From here on members are used, which needs the sheet to be still there.
    if (!self)
        co_return;
    // During a second attempt the error of the first stays on show; it is replaced or cleared only
    // here.
    m_error = error;
    m_running = false;
    refresh();
    // After a failure the sheet stays open with Run enabled again, so the user can retry or
    // cancel.
    if (!m_error)
        accept();
}

void ConfirmSQLSheet::refresh()
{
    if (m_error) {
        if (!m_banner) {
            m_banner = new ErrorBanner(*m_error, {}, {}, this);
            m_stack->insertWidget(m_stack->indexOf(m_sqlBox) + 1, m_banner);
        } else {
            m_banner->setError(*m_error);
        }
    } else if (m_banner) {
        // Deleting the banner also takes it out of the layout; the pointer is cleared because the
        // next failure tests it to decide whether to make a new one.
        delete m_banner;
        m_banner = nullptr;
    }

    if (m_cascadeToggle) {
        m_cascadeToggle->setEnabled(!m_running);
        m_cascadeMessage->setVisible(m_cascade && !m_content.cascadeMessage.isEmpty());
    }
    m_sqlBox->setValue(shownSQL());
    m_cancel->setEnabled(!m_running);
    m_run->setEnabled(!m_running);
    // The order of the tests matters: running comes before the cascade, and the cascade before
    // destructive, so a destructive sheet with the toggle on reads "Run with Cascade".
    if (m_running)
        m_run->setText(tr("Running…"));
    else if (m_cascade)
        m_run->setText(tr("Run with Cascade"));
    else if (m_content.destructive)
        m_run->setText(tr("Run"));
    else
        m_run->setText(tr("OK"));
}

} // namespace marlox
