/*
 * Builds the form for naming a query and writes it to the store on Save. The active tab is looked
 * up both when the form is built and when it is saved, instead of being kept as a pointer, so a
 * tab that has gone by then is noticed. A successful save updates the store, then the tab's title,
 * then the saved-queries version, and closes the dialog last.
 */
#include "views/query/SaveQuerySheet.h"

#include "app/AppModel.h"
#include "session/Session.h"
#include "session/TabModel.h"
#include "store/LocalStore.h"
#include "views/shared/Fonts.h"
#include "views/shared/SheetParts.h"

#include <QButtonGroup>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace marlox {

SaveQuerySheet::SaveQuerySheet(AppModel &app, QWidget *parent) : QDialog(parent), m_app(app)
{
    setObjectName(QStringLiteral("saveQuerySheet"));
    setWindowTitle(tr("Save Query"));
    QVBoxLayout *stack = SheetParts::setUp(*this, 360, 12);
    auto *heading = new QLabel(tr("Save Query"), this);
    heading->setFont(Fonts::headline());
    stack->addWidget(heading);

    TabModel *tab = activeTab();
    // Without an active tab the name starts empty, which also leaves Save disabled.
    m_name = new QLineEdit(tab ? tab->state().title : QString(), this);
    m_name->setObjectName(QStringLiteral("name"));
    m_name->setPlaceholderText(tr("Name"));
    stack->addWidget(m_name);

    auto *scope = new QHBoxLayout;
    scope->setSpacing(8);
    scope->addWidget(new QLabel(tr("Available in"), this));
    m_thisConnection = new QRadioButton(tr("This connection"), this);
    m_thisConnection->setObjectName(QStringLiteral("thisConnection"));
    auto *allConnections = new QRadioButton(tr("All connections"), this);
    allConnections->setObjectName(QStringLiteral("allConnections"));
    auto *group = new QButtonGroup(this);
    group->addButton(m_thisConnection);
    group->addButton(allConnections);
    // The group is exclusive, so save() needs to ask only this button: unchecked means all
    // connections.
    m_thisConnection->setChecked(true);
    scope->addWidget(m_thisConnection);
    scope->addWidget(allConnections);
    scope->addStretch(1);
    stack->addLayout(scope);

    QHBoxLayout *buttons = SheetParts::trailingButtonRow();
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancel"));
    // Otherwise Return could press Cancel, as push buttons in a dialog are auto-default.
    cancel->setAutoDefault(false);
    m_save = new QPushButton(tr("Save"), this);
    m_save->setObjectName(QStringLiteral("save"));
    SheetParts::makeProminent(*m_save);
    buttons->addWidget(cancel);
    buttons->addWidget(m_save);
    stack->addLayout(buttons);

    // A name of spaces is accepted as typed; only an empty one is not.
    const auto updateSave = [this] { m_save->setEnabled(!m_name->text().isEmpty()); };
    connect(m_name, &QLineEdit::textChanged, this, updateSave);
    // The initial text was set before the connection, so the button's first state has to be worked
    // out by hand.
    updateSave();
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_save, &QPushButton::clicked, this, &SaveQuerySheet::save);
    m_name->setFocus();
}

// Null when no connection is selected, the selected one has no session, or the session has no
// active tab.
TabModel *SaveQuerySheet::activeTab() const
{
    const std::optional<QUuid> id = m_app.selectedConnectionID();
    Session *session = id ? m_app.session(*id) : nullptr;
    return session ? session->activeTab() : nullptr;
}

void SaveQuerySheet::save()
{
    TabModel *tab = activeTab();
    // When the tab has gone, nothing is stored and the dialog stays open.
    if (!tab || m_name->text().isEmpty())
        return;
    SavedQuery query;
    query.id = QUuid::createUuid();
    // For all connections, connectionID is left as SavedQuery's default.
    if (m_thisConnection->isChecked())
        query.connectionID = tab->session()->id();
    query.name = m_name->text();
    query.sql = tab->state().sql;
    query.updatedAt = QDateTime::currentDateTimeUtc();
    m_app.store().save(query);

    // The state is copied and set back whole, so that only the title differs.
    TabState state = tab->state();
    state.title = query.name;
    tab->setState(state);
    // Raised after the store has the query, so that whoever reloads on the change can find it.
    m_app.setSavedQueriesVersion(m_app.savedQueriesVersion() + 1);
    accept();
}

} // namespace marlox
