#pragma once

#include "model/QueryResult.h"
#include "session/TabModel.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QVBoxLayout;

namespace marlox {

class FormField;

// One field of the Row mode: the column's name, type and "Edited" mark over a form field
// (editable rows) or the value as text. `refresh` follows the tab: the editor is made
// afresh only when the row, the value or the editability changed, so a field keeps what
// is being typed into it otherwise.
class FieldRow : public QWidget {
    Q_OBJECT

public:
    FieldRow(TabModel *tab, ColumnMeta column, QWidget *parent = nullptr);

    const ColumnMeta &column() const { return m_column; }
    // Shows the field of `row`; `editable` chooses the form field over plain text.
    void refresh(const ResultRow &row, bool editable);
    FormField *formField() const;
    QLabel *valueText() const;
    bool showsEdited() const;

private:
    QPointer<TabModel> m_tab;
    ColumnMeta m_column;
    QLabel *m_edited;
    QVBoxLayout *m_stack;
    // What the body shows: made afresh when any of it changes.
    struct BodyKey {
        qint64 rowID = 0;
        Cell value;
        bool editable = false;

        friend bool operator==(const BodyKey &, const BodyKey &) = default;
    };
    QWidget *m_body = nullptr;
    BodyKey m_bodyKey;
};

} // namespace marlox
