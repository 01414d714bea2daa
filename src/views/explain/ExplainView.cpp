/*
 * Shows a query plan as a list of rows or as raw text, under a header with its title, times and
 * buttons. The plan is held by the model, and the header, the raw page and both copy actions read
 * it from there. The header is built first because its checkbox takes part in choosing the page,
 * which showBody() does once both pages exist. Afterwards two things follow events: a resized
 * header is fitted anew by fitHeader(), and a change of current row or selection moves or reopens
 * the single row editor.
 */
#include "views/explain/ExplainView.h"

#include "views/explain/PlanRowDelegate.h"
#include "views/explain/PlanTreeModel.h"
#include "views/shared/Divider.h"
#include "views/shared/ElidedLabel.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/SystemColors.h"
#include "views/shared/ResultsRoom.h"
#include "views/shared/RowsAtWidth.h"
#include "views/shared/WidgetFacts.h"

#include <QAction>
#include <QCheckBox>
#include <QEvent>
#include <QClipboard>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QListView>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace marlox {

namespace {

// The header's title, and its form where the row is short of room.
constexpr char kTitle[] = "Query plan";
constexpr char kShortTitle[] = "Plan";

QLabel *secondaryLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(Fonts::callout());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, SystemColors::secondaryText(parent));
    label->setPalette(palette);
    return label;
}

} // namespace

// The plan is moved into the model before the body runs, so everything below must read it through
// m_model->plan(). `onClose` may be empty; the close button then does nothing.
ExplainView::ExplainView(ExplainPlan plan, std::function<void()> onClose, QWidget *parent)
    : QWidget(parent), m_model(new PlanTreeModel(std::move(plan), this)), m_onClose(std::move(onClose))
{
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader());
    auto *divider = new Divider(this);
    column->addWidget(divider);

    m_body = new QStackedWidget(this);
    m_tree = new QListView(m_body);
    m_tree->setObjectName(QStringLiteral("planTree"));
    m_tree->setModel(m_model);
    markResults(m_tree);
    m_tree->setItemDelegate(new PlanRowDelegate(m_tree));
    m_tree->setFrameShape(QFrame::NoFrame);
    m_tree->setSelectionMode(QAbstractItemView::SingleSelection);
    // A wrapped row can be taller than the pane; scrolling by whole rows would jump past part of
    // it.
    m_tree->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Rows wrap their lines to the pane's width: a new width lays them out again, a big
    // plan in batches between events.
    measureRowsAtEveryWidth(*m_tree);
    m_tree->setLayoutMode(QListView::Batched);
    m_body->addWidget(m_tree);
    // The current row's lines can be selected like any text; the other rows are drawn.
    connect(m_tree->selectionModel(), &QItemSelectionModel::currentChanged, this, &ExplainView::showSelectableRow);
    // Selection can change while the current row stays, as when Ctrl+click deselects it.
    // currentChanged is silent then, so the editor is reopened from here.
    connect(m_tree->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { showSelectableRow(m_tree->currentIndex()); });
    // Ctrl+C on the list, or the row's menu, copies the current row's whole text.
    auto *copyLine = new QAction(QStringLiteral("Copy Line"), m_tree);
    copyLine->setShortcut(QKeySequence::Copy);
    // Works only while the list itself has the focus, so Ctrl+C in the raw text still copies what
    // is selected there.
    copyLine->setShortcutContext(Qt::WidgetShortcut);
    connect(copyLine, &QAction::triggered, this, [this] {
        const QModelIndex current = m_tree->currentIndex();
        // Checked before the clipboard is cleared, so with no current row its contents survive.
        if (!current.isValid())
            return;
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(current.data(PlanTreeModel::WholeTextRole).toString());
    });
    m_tree->addAction(copyLine);
    m_tree->setContextMenuPolicy(Qt::ActionsContextMenu);

    m_rawText = new QPlainTextEdit(m_body);
    m_rawText->setObjectName(QStringLiteral("planText"));
    m_rawText->setReadOnly(true);
    m_rawText->setFrameShape(QFrame::NoFrame);
    m_rawText->setFont(Fonts::fixed(12));
    m_rawText->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_rawText->document()->setDocumentMargin(8);
    // Set once: nothing in this class changes the plan afterwards.
    m_rawText->setPlainText(m_model->plan().text);
    m_body->addWidget(m_rawText);
    column->addWidget(m_body, 1);
    showBody();
}

// Builds the header and fills the members fitHeader() works on. The times must be appended to
// m_figures with planning before execution, because fitHeader() drops them from the front.
QWidget *ExplainView::buildHeader()
{
    m_header = new QWidget(this);
    QWidget *header = m_header;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(8, 5, 8, 5);
    row->setSpacing(12);

    auto *icon = new QLabel(header);
    // Sized from the title's font, so that the symbol grows with the text.
    const int iconSize = QFontMetrics(Fonts::headline()).height();
    icon->setPixmap(Icons::symbol(QStringLiteral("point.3.connected.trianglepath.dotted")).pixmap(iconSize, iconSize));
    auto *title = new ElidedLabel(Qt::ElideRight, header);
    title->setObjectName(QStringLiteral("planTitle"));
    title->setFullText(QLatin1String(kTitle));
    title->setFont(Fonts::headline());
    WidgetFacts::setKeepsItsRow(*title);
    m_title = title;
    m_titleRow = new QHBoxLayout;
    m_titleRow->setSpacing(4);
    m_titleRow->addWidget(icon);
    m_titleRow->addWidget(title);
    row->addLayout(m_titleRow);

    const ExplainPlan &plan = m_model->plan();
    // A time the plan lacks gets no label, so m_figures holds none, one or two.
    if (plan.planningMs) {
        QLabel *planning = secondaryLabel(QString::asprintf("planning %.2f ms", *plan.planningMs), header);
        planning->setObjectName(QStringLiteral("planningTime"));
        row->addWidget(planning);
        m_figures.append(planning);
    }
    if (plan.executionMs) {
        QLabel *execution = secondaryLabel(QString::asprintf("execution %.2f ms", *plan.executionMs), header);
        execution->setObjectName(QStringLiteral("executionTime"));
        row->addWidget(execution);
        m_figures.append(execution);
    }
    // Takes up the spare width, keeping the title and times at the left and the controls at the
    // right.
    row->addStretch(1);
    // The header is watched, not this view: fitHeader() measures against the header's width, which
    // the layout sets only after the view has been resized.
    header->installEventFilter(this);

    // Alt+R toggles it from the keyboard, wherever the focus is in the window.
    m_raw = new QCheckBox(QStringLiteral("&Raw"), header);
    m_raw->setFont(Fonts::callout());
    connect(m_raw, &QCheckBox::toggled, this, &ExplainView::showBody);
    row->addWidget(m_raw);

    auto *copy = new QPushButton(QStringLiteral("Copy"), header);
    copy->setFont(Fonts::callout());
    // A click on the button leaves the keyboard focus where it was, in the list or the raw text.
    copy->setFocusPolicy(Qt::NoFocus);
    connect(copy, &QPushButton::clicked, this, [this] {
        QClipboard *clipboard = QGuiApplication::clipboard();
        clipboard->clear();
        clipboard->setText(m_model->plan().text);
    });
    row->addWidget(copy);

    auto *close = new QToolButton(header);
    close->setObjectName(QStringLiteral("closePlan"));
    close->setIcon(Icons::symbol(QStringLiteral("xmark")));
    close->setAutoRaise(true);
    close->setToolTip(QStringLiteral("Close the plan"));
    close->setAccessibleName(QStringLiteral("Close the plan"));
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_onClose)
            m_onClose();
    });
    row->addWidget(close);
    return header;
}

bool ExplainView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_header && event->type() == QEvent::Resize)
        fitHeader();
    // The event is only observed; passing it on lets the header handle its resize as usual.
    return QWidget::eventFilter(watched, event);
}

// Tries the forms from fullest to shortest and stops at the first that fits. With two times the
// order is: full title with both, full title with execution, short title with execution, full
// title alone, short title alone. The full title thus returns once the last time is gone.
void ExplainView::fitHeader()
{
    // Short of room the planning time goes, then the title says "Plan" to keep the
    // execution time beside it, then that goes too: whole words, never a figure cut
    // mid-number, which reads as another figure. The raw text keeps both. Only a header
    // too narrow even for that shortens the title.
    const qsizetype count = m_figures.size();
    // Applies the form to the real widgets and then measures it, so the form tried last is the one
    // left on screen.
    const auto fitsAs = [&](const char *title, qsizetype kept) {
        m_title->setFullText(QLatin1String(title));
        // Keeps the last `kept` figures: with two figures and one kept, index 0 is hidden and
        // index 1 shown.
        for (qsizetype figure = 0; figure < count; ++figure)
            m_figures[figure]->setVisible(figure >= count - kept);
        // Layouts cache their size hints. Both the inner and the outer one are invalidated, or the
        // width below could still be that of the form tried before.
        m_titleRow->invalidate();
        m_header->layout()->invalidate();
        return m_header->layout()->sizeHint().width() <= m_header->width();
    };
    for (qsizetype kept = count; kept >= 0; --kept) {
        if (fitsAs(kTitle, kept) || (kept == 1 && fitsAs(kShortTitle, kept)))
            return;
    }
    // Nothing shorter is left, so this form stays whether it fits or not.
    fitsAs(kShortTitle, 0);
}

// Keeps at most one row editor open. The old one is closed first even if the row is the same,
// because opening an editor where one is already open would not make a new one. An invalid index
// just closes it.
void ExplainView::showSelectableRow(const QModelIndex &current)
{
    if (m_selectableRow.isValid())
        m_tree->closePersistentEditor(m_selectableRow);
    m_selectableRow = current;
    if (current.isValid())
        m_tree->openPersistentEditor(current); // drawn anew: its colours follow the selection
}

bool ExplainView::showsRawText() const
{
    // Without a root there is no tree to draw, so the raw text is shown whatever the checkbox
    // says.
    return m_raw->isChecked() || !m_model->plan().root;
}

void ExplainView::showBody()
{
    // The cast gives both branches a common type; the two widget pointers have none of their own
    // that the conditional could pick.
    m_body->setCurrentWidget(showsRawText() ? static_cast<QWidget *>(m_rawText) : m_tree);
}

} // namespace marlox
