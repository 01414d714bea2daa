#pragma once

#include "model/QueryResult.h"
#include "session/TabModel.h"

#include <QPointer>
#include <QWidget>

class QLineEdit;
class QPushButton;

namespace marlox {


// One field of the row inspector's Row mode: a single-line editor of one cell and a
// "NULL" button. It stages through the tab and never writes to the database:
// - Return stages the text as typed (an empty NULL field stages "");
// - the NULL button stages NULL;
// - leaving the field, and Apply or Ctrl+S while it has focus, stage the text only when
//   it differs from the cell's value (NULL reading as empty text), so that text typed
//   into several fields is all staged.
// Focusing the field selects its column in the tab. The inspector replaces the field
// when the cell's value changes; the field never reloads by itself. A value too long to
// lay out at once shows by its start, read only; its field stages nothing but NULL.
class FormField : public QWidget {
    Q_OBJECT

public:
    FormField(TabModel *tab, ResultRow row, ColumnMeta column, Cell value, QWidget *parent = nullptr);

    QLineEdit *editor() const { return m_edit; }
    QPushButton *nullButton() const { return m_null; }
    // Stages the text when it differs from the cell's value.
    void commitIfChanged();

private:
    void submit();
    void setNull();
    void focused();

    QPointer<TabModel> m_tab;
    ResultRow m_row;
    ColumnMeta m_column;
    Cell m_value;
    QLineEdit *m_edit;
    QPushButton *m_null;
    // The field holds the start of the value, not the value.
    bool m_showsStart = false;

    class Edit;
};

} // namespace marlox
