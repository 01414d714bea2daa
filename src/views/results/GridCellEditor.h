#pragma once

#include "model/QueryResult.h"
#include "model/Schema.h"
#include "views/shared/TableEditCommit.h"

#include <QKeySequence>
#include <QLineEdit>
#include <QPointer>

namespace marlox {

class TabModel;

// The in-place editor of the tab's editing cell. It stages through the tab and never
// writes to the database; every way out ends the tab's editing.
// - Return stages the text as typed (a NULL cell opened and confirmed stages ""), and
//   says so through submitted().
// - Escape stages nothing.
// - Apply (through the commit action) and leaving the editor stage the text only when
//   it differs from what the cell showed, NULL reading as empty text: clicking away
//   from a NULL cell stages nothing.
// Focus leaving for another window or a popup is not leaving the editor.
// A value too long to lay out at once opens read only on its start and stages nothing,
// until a typed character or a picked row replaces it.
class GridCellEditor : public QLineEdit, public TableEditCommitter {
    Q_OBJECT
public:
    GridCellEditor(TabModel *tab, ResultRow row, ColumnMeta column, QWidget *parent = nullptr);

    void commitTableEdit() override;

    // Puts the editor over `cell` (in its parent's coordinates). It grows from there to
    // the right as the text needs, up to its parent's edge, so that what is typed stays
    // in sight; past that edge it scrolls as a field does.
    void placeOver(const QRect &cell);
    // Replaces the whole text, as typing on the grid's cell does.
    void replaceText(const QString &text);

    // The key that opens the foreign-key picker, here and on the grid's cell.
    static QKeySequence pickerKey();
    // Opens the foreign-key picker under the cell; false when its column has no key.
    bool openPicker();

Q_SIGNALS:
    // Return staged the text and ended editing.
    void submitted();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool isStillEditing() const;
    // The foreign-key picker button, for a column with a foreign key.
    void offerPicker();
    // What the cell showed when editing began (NULL as empty text).
    QString shownText() const;
    void stageIfChanged(const QString &draft);
    void endEditing();
    void fitText();

    QPointer<TabModel> m_tab;
    ResultRow m_row;
    ColumnMeta m_column;
    std::optional<ForeignKeyInfo> m_foreignKey;
    QRect m_cell;
    // The editor holds the start of the value, not the value.
    bool m_showsStart = false;
};

} // namespace marlox
