/*
 * Builds the scrolling column of field rows a few at a time. Scrolling, resizing and changes of
 * the scroll range all lead to fillVisibleArea, which appends rows until they reach past the
 * viewport. The made rows always match the first entries of the field list, so the count of made
 * rows is also the position of the next field to make.
 */
#include "views/inspector/FieldList.h"

#include "views/inspector/FieldRow.h"

#include <QFrame>
#include <QScrollBar>
#include <QVBoxLayout>

namespace marlox {

namespace {
// How far below the visible area rows are made ahead of the scrolling.
constexpr int kLookAhead = 400;
} // namespace

FieldList::FieldList(TabModel *tab, QWidget *parent) : QScrollArea(parent), m_tab(tab)
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_content = new QWidget(this);
    m_content->setBackgroundRole(QPalette::AlternateBase);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    // The trailing stretch keeps a short list at the top; makeRow relies on it being the last
    // item.
    m_column->addStretch(1);
    setWidget(m_content);
    viewport()->setBackgroundRole(QPalette::AlternateBase);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &FieldList::fillVisibleArea);
    connect(verticalScrollBar(), &QScrollBar::rangeChanged, this, &FieldList::fillVisibleArea);
}

void FieldList::setFields(const QList<ColumnMeta> &fields, const ResultRow &row, bool editable)
{
    for (FieldRow *made : std::as_const(m_rows)) {
        m_column->removeWidget(made);
        made->hide();
        made->deleteLater();
    }
    m_rows.clear();
    m_fields = fields;
    m_row = row;
    m_editable = editable;
    // The new fields and row must already be stored here: moving the bar can emit valueChanged,
    // which makes rows at once. A bar already at 0 emits nothing, hence the explicit call after
    // it.
    verticalScrollBar()->setValue(0);
    fillVisibleArea();
}

void FieldList::refresh(const ResultRow &row, bool editable)
{
    m_row = row;
    m_editable = editable;
    for (FieldRow *made : std::as_const(m_rows))
        made->refresh(m_row, m_editable);
}

FieldRow *FieldList::rowFor(qint64 columnIndex)
{
    for (qsizetype i = 0; i < m_fields.size(); ++i) {
        if (m_fields.at(i).index != columnIndex)
            continue;
        // Rows are made in order without gaps, so reaching position 7 with 5 made adds three. A
        // column that is not listed gives null.
        while (m_rows.size() <= i)
            makeRow();
        return m_rows.at(i);
    }
    return nullptr;
}

void FieldList::makeRow()
{
    // Needs at least one field still without a row.
    auto *row = new FieldRow(m_tab, m_fields.at(m_rows.size()), m_content);
    row->refresh(m_row, m_editable);
    m_column->insertWidget(m_column->count() - 1, row);
    row->show();
    m_rows.append(row);
}

void FieldList::fillVisibleArea()
{
    if (m_rows.size() >= m_fields.size())
        return;
    const int wanted = verticalScrollBar()->value() + viewport()->height() + kLookAhead;
    int bottom = 0;
    // Size hints are summed because rows just added have not been laid out yet. At scroll position
    // 0 with a viewport 600 high, wanted is 1000, so rows 60 high stop at the 17th, at 1020.
    for (FieldRow *made : std::as_const(m_rows))
        bottom += made->sizeHint().height();
    while (m_rows.size() < m_fields.size() && bottom < wanted) {
        makeRow();
        bottom += m_rows.last()->sizeHint().height();
    }
}

void FieldList::resizeEvent(QResizeEvent *event)
{
    QScrollArea::resizeEvent(event);
    fillVisibleArea();
}

} // namespace marlox
