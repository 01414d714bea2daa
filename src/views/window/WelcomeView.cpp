/*
 * Builds the start page, a centred column of greeting and buttons. The buttons open no dialog
 * themselves: each sets a request on the application model and leaves the rest to whoever watches
 * it. The page follows one piece of that model's state, whether there are any connection configs,
 * to switch the open button.
 */
#include "views/window/WelcomeView.h"

#include "app/AppModel.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SheetParts.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace marlox {

namespace {

// The parent owns the label. Word wrap lets the longer lines break in a narrow window instead of
// forcing a minimum width on it.
QLabel *centred(const QString &text, const QFont &font, bool secondary, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    if (secondary)
        SheetParts::makeSecondary(*label);
    return label;
}

} // namespace

// The model is kept by reference and used at each click, so it must outlive the view.
WelcomeView::WelcomeView(AppModel &app, QWidget *parent)
    : QWidget(parent), m_app(app), m_open(new QPushButton(QStringLiteral("Open Connection…"), this))
{
    setObjectName(QStringLiteral("WelcomeView"));
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(32, 32, 32, 32);
    column->setSpacing(24);
    // This stretch and the one at the column's end share the spare height, which keeps the content
    // in the middle.
    column->addStretch();

    auto *header = new QVBoxLayout;
    header->setSpacing(12);
    auto *symbol = new QLabel(this);
    symbol->setPixmap(Icons::symbol(QStringLiteral("externaldrive.connected.to.line.below")).pixmap(52, 52));
    symbol->setAlignment(Qt::AlignCenter);
    header->addWidget(symbol);
    header->addWidget(centred(QStringLiteral("Welcome to Tovarin"), Fonts::ui(26, QFont::DemiBold), false, this));
    header->addWidget(centred(QStringLiteral("Your databases. One focused workspace."), Fonts::ui(15), true, this));
    header->addWidget(centred(QStringLiteral("Connect to PostgreSQL, SQLite, MySQL, MariaDB or MongoDB."),
                              Fonts::ui(13), true, this));
    column->addLayout(header);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *create = new QPushButton(QStringLiteral("New Connection…"), this);
    create->setObjectName(QStringLiteral("newConnection"));
    create->setDefault(true);
    m_open->setObjectName(QStringLiteral("openConnection"));
    for (QPushButton *button : {create, m_open}) {
        button->setMinimumHeight(32);
        button->setFont(Fonts::ui(14));
    }
    buttons->addStretch();
    buttons->addWidget(create);
    buttons->addWidget(m_open);
    buttons->addStretch();
    column->addLayout(buttons);

    auto *import = new QPushButton(QStringLiteral("Import from TablePlus…"), this);
    import->setObjectName(QStringLiteral("importConnections"));
    import->setFlat(true);
    import->setCursor(Qt::PointingHandCursor);
    // A button draws its text in the ButtonText colour, so the link colour goes into that role, on
    // a copy of the palette that is then set back.
    QPalette link = import->palette();
    link.setColor(QPalette::ButtonText, link.color(QPalette::Link));
    import->setPalette(link);
    // Without the stretches the button would fill the column's width, and clicks far from its text
    // would trigger it.
    auto *importRow = new QHBoxLayout;
    importRow->addStretch();
    importRow->addWidget(import);
    importRow->addStretch();
    column->addLayout(importRow);
    column->addStretch();

    // Starting a new connection is the edit request with a fresh config, preset to PostgreSQL.
    connect(create, &QPushButton::clicked, this, [this] { m_app.setEditingConfig(ConnectionConfig(QString(), DatabaseKind::postgres)); });
    connect(m_open, &QPushButton::clicked, this, [this] { m_app.setShowOpenConnection(true); });
    connect(import, &QPushButton::clicked, this, [this] { m_app.setShowTablePlusImport(true); });
    // With no configs there is nothing to open. The signal reports later changes only, so the
    // first state is set by the direct call below.
    const auto refresh = [this] { m_open->setEnabled(!m_app.configs().isEmpty()); };
    connect(&app, &AppModel::configsChanged, this, refresh);
    refresh();
}

} // namespace marlox
