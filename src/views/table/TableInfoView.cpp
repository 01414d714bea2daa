/*
 * Shows a popup with one table's row count and sizes, read asynchronously through the session.
 * Opening it places the frame beside its anchor and starts a read; the read clears the old
 * numbers, waits for the answer and stores it in the fields. One refresh routine turns those
 * fields into label text, both while a read runs and after it. New text can change the popup's
 * height, and each resize places it again. A loading flag keeps reads from overlapping, and the
 * destructor cancels the one still running.
 */
#include "views/table/TableInfoView.h"

#include "model/RowUndoEntry.h"
#include "session/Session.h"
#include "views/shared/ByteCount.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/PopoverPlacement.h"
#include "views/shared/SheetParts.h"
#include "views/shared/Spinner.h"
#include "views/shared/SystemColors.h"
#include "views/shared/WidgetFacts.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace marlox {

namespace {

// The switch has no default, so a compiler can warn when a new kind lacks a note; a value outside
// the enumerators gets an empty note.
QString engineNote(DatabaseKind kind)
{
    switch (kind) {
    case DatabaseKind::postgres:
        return QStringLiteral("Row count includes all rows visible to your database user. Table size includes "
                              "indexes, TOAST storage and partitions. Ordinary views have no stored table data.");
    case DatabaseKind::mysql:
        return QStringLiteral("Row count includes all saved rows. Sizes are engine estimates for data and indexes, "
                              "not the full size of database files.");
    case DatabaseKind::sqlite:
        return QStringLiteral("Row count includes all saved rows. Table size includes indexes when SQLite provides "
                              "it. Database size includes allocated free space; journal and WAL files are excluded.");
    case DatabaseKind::mongo:
        return QStringLiteral("Row count includes all saved documents. Storage sizes are unavailable for MongoDB in "
                              "this view.");
    }
    return QString();
}

// Tests whether a size is present, not its number, so 0 bytes is shown as a size. An absent size
// means "Loading…" during a read and "Unavailable" otherwise.
QString byteText(std::optional<qint64> bytes, bool loading)
{
    if (bytes)
        return byteCount(*bytes);
    return loading ? QStringLiteral("Loading…") : QStringLiteral("Unavailable");
}

} // namespace

TableInfoView::TableInfoView(Session *session, TableRef table, QWidget *parent)
    : QFrame(parent, Qt::Popup), m_session(session), m_table(std::move(table))
{
    setFrameShape(QFrame::StyledPanel);
    setObjectName(QStringLiteral("tableInfo"));
    // Closing deletes the view, which runs the destructor and cancels the read. The view therefore
    // has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedWidth(420);
    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(20, 20, 20, 20);
    stack->setSpacing(16);
    stack->setSizeConstraint(QLayout::SetMinAndMaxSize);

    auto *header = new QHBoxLayout;
    header->addWidget(SheetParts::symbolLabel(QStringLiteral("info.circle"),
                                              m_table.isView ? tr("View Info") : tr("Table Info"), Fonts::headline(),
                                              {}, this));
    header->addStretch(1);
    auto *close = new QToolButton(this);
    close->setObjectName(QStringLiteral("closeInfo"));
    close->setIcon(Icons::symbol(QStringLiteral("xmark")));
    close->setAutoRaise(true);
    close->setToolTip(tr("Close Table Info"));
    close->setAccessibleName(tr("Close Table Info"));
    connect(close, &QToolButton::clicked, this, &QWidget::close);
    header->addWidget(close);
    stack->addLayout(header);

    auto *name = new QLabel(plainTableName(m_table), this);
    // A table name may contain characters that look like markup; plain text shows them as they
    // are.
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("qualifiedName"));
    name->setFont(Fonts::ui(15, QFont::DemiBold));
    name->setWordWrap(true);
    name->setTextInteractionFlags(Qt::TextSelectableByMouse);
    stack->addWidget(name);

    m_grid = new QWidget(this);
    m_grid->setObjectName(QStringLiteral("details"));
    m_grid->setAutoFillBackground(true);
    m_grid->setBackgroundRole(QPalette::Button);
    auto *grid = new QGridLayout(m_grid);
    grid->setContentsMargins(14, 14, 14, 14);
    grid->setHorizontalSpacing(24);
    grid->setVerticalSpacing(12);
    grid->setColumnStretch(1, 1);
    stack->addWidget(m_grid);
    // addRow puts its labels into m_grid's layout, so both have to exist by now. The order of
    // these calls is the order on screen.
    m_connection = addRow(tr("Connection"));
    m_rowsValue = addRow(tr("Rows"));
    m_tableSize = addRow(tr("Table size"));
    m_databaseSize = addRow(tr("Database size"));

    m_note = new QLabel(this);
    m_note->setObjectName(QStringLiteral("engineNote"));
    m_note->setFont(Fonts::caption());
    m_note->setWordWrap(true);
    SheetParts::makeSecondary(*m_note);
    stack->addWidget(m_note);
    m_errorLines = new QVBoxLayout;
    stack->addLayout(m_errorLines);

    auto *footer = new QHBoxLayout;
    m_spinner = new Spinner(Spinner::Size::small, this);
    m_reading = new QLabel(tr("Reading database…"), this);
    m_reading->setFont(Fonts::caption());
    SheetParts::makeSecondary(*m_reading);
    m_refresh = new QPushButton(Icons::symbol(QStringLiteral("arrow.clockwise")), tr("Refresh"), this);
    m_refresh->setObjectName(QStringLiteral("refreshInfo"));
    // The returned task is dropped on purpose: the coroutine starts at once and runs on without
    // anyone awaiting it.
    connect(m_refresh, &QPushButton::clicked, this, [this] { load(); });
    footer->addWidget(m_spinner);
    footer->addWidget(m_reading);
    footer->addStretch(1);
    footer->addWidget(m_refresh);
    stack->addLayout(footer);

    connect(session, &Session::configChanged, this, &TableInfoView::refresh);
    // No read has begun yet, so the numbers say "Unavailable" until popUp starts one.
    refresh();
}

TableInfoView::~TableInfoView()
{
    // load holds a copy of this token. When it resumes, it finds the view gone and touches no
    // member.
    m_cancel.cancel();
}

QLabel *TableInfoView::addRow(const QString &label)
{
    auto *grid = static_cast<QGridLayout *>(m_grid->layout());
    // An empty grid already reports one row, so the first entry goes into row 1 and each later one
    // directly below the last.
    const int row = grid->rowCount();
    auto *title = new QLabel(label, m_grid);
    SheetParts::makeSecondary(*title);
    auto *value = new QLabel(m_grid);
    value->setTextFormat(Qt::PlainText);
    // value() finds the label by this name, so row titles must differ from each other, and callers
    // must pass the title as translated.
    value->setObjectName(label);
    value->setWordWrap(true);
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    grid->addWidget(title, row, 0, Qt::AlignTop | Qt::AlignLeft);
    grid->addWidget(value, row, 1, Qt::AlignTop | Qt::AlignLeft);
    return value;
}

// Returns the text as displayed, including "Counting…" or "Unavailable", and an empty string for
// an unknown title.
QString TableInfoView::value(const QString &label) const
{
    const QLabel *shown = m_grid->findChild<QLabel *>(label);
    return shown ? shown->text() : QString();
}

// The anchor and area are stored first because a resize already calls place. The read starts last,
// once the popup is visible.
void TableInfoView::popUp(const QRect &anchor, QWidget *area)
{
    m_anchor = anchor;
    m_area = area;
    if (area)
        WidgetFacts::setPopoverArea(*this, area);
    adjustSize();
    show();
    place();
    load();
}

void TableInfoView::place()
{
    // A resize before popUp has no anchor to go by.
    if (m_anchor.isNull())
        return;
    // The room is the area if given, else the screen under the anchor's centre. With neither, the
    // popup starts one pixel right of the anchor: for x 10, y 40 and width 100, topRight is (109,
    // 40) and the popup goes to (110, 40).
    QRect room;
    if (m_area)
        room = roomOf(*m_area);
    else if (const QScreen *screen = QGuiApplication::screenAt(m_anchor.center()))
        room = screen->availableGeometry();
    // Beside the row, so the list it belongs to stays in view.
    const QPoint at = room.isEmpty() ? m_anchor.topRight() + QPoint(1, 0)
                                     : popoverBeside(frameGeometry().size(), m_anchor, room);
    if (frameGeometry().topLeft() != at)
        move(at);
}

void TableInfoView::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    place(); // grown by the numbers it read, it keeps its edge at the row's
}

QCoro::Task<void> TableInfoView::load()
{
    // Refresh during a read does nothing, nor does a call after the session is gone.
    if (m_loading || !m_session)
        co_return;
    // Cleared before refresh, so the labels show progress instead of the previous read's numbers.
    m_rows.reset();
    m_tableBytes.reset();
    m_databaseBytes.reset();
    m_errors.clear();
    m_loading = true;
    refresh();
    // The view can be deleted during the wait. These locals live in the coroutine, and self tells
    // afterwards whether the members still exist.
    const QPointer<TableInfoView> self(this);
    const CancelToken cancel = m_cancel;
    const TableRef table = m_table;
    const TableInformation info = co_await m_session->readTableInformation(table, cancel);
    if (!self)
        co_return;
    m_rows = info.rows;
    m_tableBytes = info.tableBytes;
    m_databaseBytes = info.databaseBytes;
    m_errors = info.errors;
    // Must precede refresh, or a value the read could not supply would still say "Loading…".
    m_loading = false;
    refresh();
}

void TableInfoView::refresh()
{
    if (!m_session)
        return;
    const ConnectionConfig &config = m_session->config();
    m_connection->setText(config.displayName());
    m_rowsValue->setText(m_rows ? QLocale().toString(*m_rows)
                                : (m_loading ? tr("Counting…") : tr("Unavailable")));
    m_tableSize->setText(byteText(m_tableBytes, m_loading));
    m_databaseSize->setText(byteText(m_databaseBytes, m_loading));
    m_note->setText(engineNote(config.kind));

    // Taking an item out of the layout leaves its label alive as this widget's child, so both are
    // deleted.
    while (QLayoutItem *item = m_errorLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &error : std::as_const(m_errors)) {
        auto *line = new QLabel(error, this);
        line->setTextFormat(Qt::PlainText);
        line->setObjectName(QStringLiteral("errorLine"));
        line->setFont(Fonts::callout());
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        SheetParts::tintText(*line, SystemColors::red());
        m_errorLines->addWidget(line);
    }
    m_spinner->setVisible(m_loading);
    m_reading->setVisible(m_loading);
    m_refresh->setEnabled(!m_loading);
    // Fits the frame to the new text; the resize that follows moves it back beside its row.
    adjustSize();
}

} // namespace marlox
