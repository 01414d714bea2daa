#include "views/results/GridCellEditor.h"

#include "session/TabModel.h"
#include "views/shared/Fonts.h"
#include "views/shared/Icons.h"
#include "views/table/FKPickerView.h"
#include "views/shared/PlainText.h"

#include <QAction>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QTimer>

namespace marlox {

GridCellEditor::GridCellEditor(TabModel *tab, ResultRow row, ColumnMeta column, QWidget *parent)
    : QLineEdit(parent), m_tab(tab), m_row(std::move(row)), m_column(std::move(column))
{
    setFrame(false);
    setFont(Fonts::fixed(12));
    setText(shownText());
    selectAll();
    offerPicker();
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
        self->setText(value);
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
    if (draft != shownText())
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
    QPointer<TabModel> tab = m_tab;
    QPointer<GridCellEditor> self(this);
    const ResultRow row = m_row;
    const ColumnMeta column = m_column;
    QTimer::singleShot(0, tab, [tab, self, row, column, draft] {
        // A retired editor (the grid hides it when editing ends) must not end a newer
        // edit of the same cell.
        if (!tab || !self || self->isHidden())
            return;
        const std::optional<CellAddress> cell = tab->editingCell();
        if (!cell || cell->row != row.id || cell->column != column.index)
            return;
        const Cell shown = tab->displayValue(row, column).value;
        if (draft != shown.value_or(QString()))
            tab->edit(row, column, draft);
        tab->setEditingCell(std::nullopt);
    });
}

} // namespace marlox
