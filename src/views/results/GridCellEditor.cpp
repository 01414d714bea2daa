#include "views/results/GridCellEditor.h"

#include "session/TabModel.h"
#include "views/results/CellText.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/shared/LongValue.h"
#include "views/shared/PlainText.h"
#include "views/table/FKPickerView.h"

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>

namespace marlox {

namespace {

constexpr int kFrameWidth = 2;

} // namespace

GridCellEditor::GridCellEditor(TabModel *tab, ResultRow row, ColumnMeta column, QWidget *parent)
    : QLineEdit(parent), m_tab(tab), m_row(std::move(row)), m_column(std::move(column))
{
    setFrame(false);
    // Room for the frame drawn over the edge, so that no text runs under it.
    setTextMargins(kFrameWidth, 0, kFrameWidth, 0);
    setFont(Fonts::fixed(12));
    LongValue::holdAnyLength(*this);
    const QString shown = shownText();
    m_showsStart = LongValue::isTooLongToShowWhole(shown);
    if (m_showsStart) {
        setText(CellText::shown(shown));
        setReadOnly(true);
        setToolTip(plainToolTip(LongValue::tooLongForFieldNote(shown.size())));
    } else {
        setText(shown);
    }
    selectAll();
    offerPicker();
    connect(this, &QLineEdit::textChanged, this, &GridCellEditor::fitText);
}

void GridCellEditor::placeOver(const QRect &cell)
{
    m_cell = cell;
    fitText();
}

void GridCellEditor::replaceText(const QString &text)
{
    m_showsStart = false;
    setReadOnly(false);
    setToolTip(QString());
    setText(text);
}

void GridCellEditor::fitText()
{
    if (!parentWidget())
        return;
    // Typing may come before the view's delayed layout has placed the editor: until then
    // the view has set it over its cell directly.
    if (m_cell.isNull())
        m_cell = geometry();
    // The field's own inner margin, the text margins, the caret, and the picker's button.
    constexpr int kFieldMargins = 2 * 2 + 2 * kFrameWidth + 2;
    const int picker = m_foreignKey ? m_cell.height() : 0;
    const int room = parentWidget()->width() - m_cell.left();
    // No character is narrower than a pixel: the rest of a long text cannot matter, and
    // measuring it all would lay it all out once more at every key.
    const int needed = fontMetrics().horizontalAdvance(text().left(std::max(room, 0))) + kFieldMargins + picker;
    const int width = std::max(m_cell.width(), std::min(needed, room));
    setGeometry(m_cell.left(), m_cell.top(), width, m_cell.height());
}

void GridCellEditor::paintEvent(QPaintEvent *event)
{
    QLineEdit::paintEvent(event);
    // The editor lies over its neighbours once it has grown: a frame in the highlight
    // colour tells it from the cells beneath.
    QPainter painter(this);
    const QColor frame = palette().color(QPalette::Active, QPalette::Highlight);
    const QRect all = rect();
    painter.fillRect(QRect(0, 0, all.width(), kFrameWidth), frame);
    painter.fillRect(QRect(0, all.height() - kFrameWidth, all.width(), kFrameWidth), frame);
    painter.fillRect(QRect(0, 0, kFrameWidth, all.height()), frame);
    painter.fillRect(QRect(all.width() - kFrameWidth, 0, kFrameWidth, all.height()), frame);
}

QKeySequence GridCellEditor::pickerKey()
{
    // What opens a drop-down list on this desktop; nothing else in the window uses it.
    return QKeySequence(Qt::ALT | Qt::Key_Down);
}

void GridCellEditor::offerPicker()
{
    if (m_tab)
        m_foreignKey = m_tab->foreignKeyOf(m_column.name);
    if (!m_foreignKey)
        return;
    QAction *pick = addAction(Icons::symbol(QStringLiteral("magnifyingglass.circle")), QLineEdit::TrailingPosition);
    pick->setToolTip(plainToolTip(QStringLiteral("Pick a ") + m_foreignKey->refTable.name + QStringLiteral(" row (")
                                  + pickerKey().toString(QKeySequence::NativeText) + u')'));
    connect(pick, &QAction::triggered, this, &GridCellEditor::openPicker);
}

bool GridCellEditor::openPicker()
{
    if (!m_foreignKey || !m_tab)
        return false;
    const QPointer<GridCellEditor> self(this);
    const auto picker = std::make_shared<QPointer<FKPickerView>>();
    *picker = FKPickerView::popUp(this, m_tab->session(), *m_foreignKey, text(), [self, picker](const QString &value) {
        if (*picker)
            (*picker)->close();
        if (!self || !self->isStillEditing())
            return;
        self->replaceText(value);
        self->m_tab->edit(self->m_row, self->m_column, value);
        self->endEditing();
    });
    return true;
}

QString GridCellEditor::shownText() const
{
    if (!m_tab)
        return {};
    const Cell value = m_tab->displayValue(m_row, m_column).value;
    return value.value_or(QString());
}

bool GridCellEditor::isStillEditing() const
{
    if (!m_tab)
        return false;
    const std::optional<CellAddress> cell = m_tab->editingCell();
    return cell && cell->row == m_row.id && cell->column == m_column.index;
}

void GridCellEditor::stageIfChanged(const QString &draft)
{
    if (!m_showsStart && draft != shownText())
        m_tab->edit(m_row, m_column, draft);
}

void GridCellEditor::endEditing()
{
    if (m_tab)
        m_tab->setEditingCell(std::nullopt);
}

void GridCellEditor::commitTableEdit()
{
    if (!isStillEditing())
        return;
    stageIfChanged(text());
    endEditing();
}

void GridCellEditor::keyPressEvent(QKeyEvent *event)
{
    if (QKeySequence(event->keyCombination()) == pickerKey() && openPicker()) {
        event->accept();
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (isStillEditing()) {
            if (!m_showsStart)
                m_tab->edit(m_row, m_column, text());
            endEditing();
            Q_EMIT submitted();
        }
        event->accept();
        return;
    case Qt::Key_Escape:
        if (isStillEditing())
            endEditing();
        event->accept();
        return;
    default:
        QLineEdit::keyPressEvent(event);
        // A read-only field passes on what it does not take: the grid would begin a new
        // value with a typed character, or delete the row on Delete.
        if (m_showsStart)
            event->accept();
    }
}

void GridCellEditor::focusOutEvent(QFocusEvent *event)
{
    QLineEdit::focusOutEvent(event);
    // Switching windows or opening a menu leaves the edit open.
    if (event->reason() == Qt::ActiveWindowFocusReason || event->reason() == Qt::PopupFocusReason)
        return;
    // Decided after the event that moved focus has been handled: Return, Escape and
    // Apply have ended editing by then and nothing more is staged.
    const QString draft = text();
    const bool showsStart = m_showsStart;
    QPointer<TabModel> tab = m_tab;
    QPointer<GridCellEditor> self(this);
    const ResultRow row = m_row;
    const ColumnMeta column = m_column;
    QTimer::singleShot(0, tab, [tab, self, row, column, draft, showsStart] {
        // A retired editor (the grid hides it when editing ends) must not end a newer
        // edit of the same cell.
        if (!tab || !self || self->isHidden())
            return;
        const std::optional<CellAddress> cell = tab->editingCell();
        if (!cell || cell->row != row.id || cell->column != column.index)
            return;
        const Cell shown = tab->displayValue(row, column).value;
        if (!showsStart && draft != shown.value_or(QString()))
            tab->edit(row, column, draft);
        tab->setEditingCell(std::nullopt);
    });
}

} // namespace marlox
