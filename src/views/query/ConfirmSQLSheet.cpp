#include "views/query/ConfirmSQLSheet.h"

#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"

#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlox {

ConfirmSQLSheet::ConfirmSQLSheet(Content content, QWidget *parent)
    : QDialog(parent), m_content(std::move(content)), m_sql(new QPlainTextEdit(this)), m_errorLabel(new QLabel(this)),
      m_copy(new QPushButton(QStringLiteral("Copy SQL"), this)), m_cancel(new QPushButton(QStringLiteral("Cancel"), this)),
      m_run(new QPushButton(this))
{
    setWindowTitle(m_content.title);
    setWindowModality(Qt::WindowModal);

    auto *icon = new QLabel(this);
    icon->setPixmap(Icons::symbol(m_content.destructive ? QStringLiteral("exclamationmark.triangle.fill")
                                                        : QStringLiteral("terminal"))
                        .pixmap(int(Fonts::scaled(18))));
    auto *title = new QLabel(m_content.title, this);
    title->setFont(Fonts::ui(15, QFont::DemiBold));
    title->setWordWrap(true);
    if (m_content.destructive)
        title->setStyleSheet(QStringLiteral("color: #d70015;"));
    auto *heading = new QHBoxLayout;
    heading->addWidget(icon);
    heading->addWidget(title, 1);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(heading);
    if (!m_content.message.isEmpty()) {
        auto *message = new QLabel(m_content.message, this);
        message->setWordWrap(true);
        layout->addWidget(message);
    }
    if (m_content.cascadeSQL && m_content.cascadeAction) {
        m_cascade = new QCheckBox(m_content.cascadeLabel, this);
        m_cascadeMessage = new QLabel(m_content.cascadeMessage, this);
        m_cascadeMessage->setWordWrap(true);
        m_cascadeMessage->setStyleSheet(QStringLiteral("color: #d70015;"));
        layout->addWidget(m_cascade);
        layout->addWidget(m_cascadeMessage);
        connect(m_cascade, &QCheckBox::toggled, this, &ConfirmSQLSheet::refresh);
    }
    m_sql->setReadOnly(true);
    m_sql->setFont(Fonts::fixed(12));
    m_sql->setMinimumSize(int(Fonts::scaled(460)), int(Fonts::scaled(90)));
    layout->addWidget(m_sql, 1);
    m_errorLabel->setWordWrap(true);
    m_errorLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_errorLabel->setStyleSheet(QStringLiteral("color: #d70015;"));
    layout->addWidget(m_errorLabel);

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_copy);
    buttons->addStretch();
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_run);
    layout->addLayout(buttons);
    m_copy->setAutoDefault(false);
    m_cancel->setAutoDefault(false);
    m_run->setDefault(true);

    connect(m_copy, &QPushButton::clicked, this, [this] { QGuiApplication::clipboard()->setText(shownSQL()); });
    connect(m_cancel, &QPushButton::clicked, this, &ConfirmSQLSheet::reject);
    connect(m_run, &QPushButton::clicked, this, [this] { [[maybe_unused]] auto run = runNow(); });
    refresh();
}

QString ConfirmSQLSheet::shownSQL() const
{
    return m_cascade && m_cascade->isChecked() ? *m_content.cascadeSQL : m_content.sql;
}

void ConfirmSQLSheet::refresh()
{
    const bool cascade = m_cascade && m_cascade->isChecked();
    if (m_sql->toPlainText() != shownSQL())
        m_sql->setPlainText(shownSQL());
    if (m_cascadeMessage)
        m_cascadeMessage->setVisible(cascade);
    m_run->setText(m_running                ? QStringLiteral("Running…")
                   : cascade                ? QStringLiteral("Run with Cascade")
                   : m_content.destructive ? QStringLiteral("Run")
                                            : QStringLiteral("OK"));
    m_run->setEnabled(!m_running);
    m_cancel->setEnabled(!m_running);
    if (m_cascade)
        m_cascade->setEnabled(!m_running);
    m_errorLabel->setText(m_error ? m_error->message : QString());
    m_errorLabel->setVisible(m_error.has_value());
}

void ConfirmSQLSheet::reject()
{
    if (m_running)
        return;
    QDialog::reject();
}

QCoro::Task<void> ConfirmSQLSheet::runNow()
{
    if (m_running)
        co_return;
    const QPointer<ConfirmSQLSheet> self(this);
    const Action action = m_cascade && m_cascade->isChecked() ? m_content.cascadeAction : m_content.perform;
    m_running = true;
    refresh();
    std::optional<DatabaseError> error;
    if (action) {
        QCoro::Task<std::optional<DatabaseError>> running = action();
        error = co_await std::move(running);
    }
    if (!self)
        co_return;
    m_running = false;
    m_error = error;
    refresh();
    if (!error)
        accept();
}

} // namespace marlox
