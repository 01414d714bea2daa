#pragma once

#include "model/QueryResult.h"
#include "session/TabModel.h"

#include <QList>
#include <QPointer>
#include <QScrollArea>

class QVBoxLayout;

namespace marlox {

class FieldRow;

// The Row mode's scrolling list of fields. Rows are made only as they scroll into view,
// so that a row of 1,600 columns opens at once.
class FieldList : public QScrollArea {
    Q_OBJECT

public:
    explicit FieldList(TabModel *tab, QWidget *parent = nullptr);

    // Lists these fields of `row` afresh.
    void setFields(const QList<ColumnMeta> &fields, const ResultRow &row, bool editable);
    // Follows a change of the row's values or editability, keeping the rows made so far.
    void refresh(const ResultRow &row, bool editable);
    // The rows made so far, in order.
    const QList<FieldRow *> &madeRows() const { return m_rows; }
    const QList<ColumnMeta> &fields() const { return m_fields; }
    // Makes rows until the field of this column exists; for scrolling to it.
    FieldRow *rowFor(qint64 columnIndex);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Makes the next rows while the made ones do not reach past the visible area.
    void fillVisibleArea();
    void makeRow();

    QPointer<TabModel> m_tab;
    QWidget *m_content;
    QVBoxLayout *m_column;
    QList<ColumnMeta> m_fields;
    QList<FieldRow *> m_rows;
    ResultRow m_row;
    bool m_editable = false;
};

} // namespace marlox
