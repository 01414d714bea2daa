#pragma once

#include "model/QueryResult.h"
#include "session/TabModel.h"

#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;

namespace marlox {


// The inspector's Cell mode: one cell of the row in a large editor, with a NULL switch,
// a pretty view of JSON objects and arrays, a character count and Copy, Revert and Save.
// It stages through the tab and never writes to the database. It reloads itself from
// the cell's staged or loaded value whenever that value changes. A value too long to lay
// out at once shows by its start, read only, until the user loads the whole of it. The
// text area turns line ends into its own marks: looking stages nothing, and an edit keeps
// what it did not touch as it was.
class CellEditor : public QWidget {
    Q_OBJECT

public:
    CellEditor(TabModel *tab, ResultRow row, ColumnMeta column, bool editable, QWidget *parent = nullptr);

    QPlainTextEdit *textArea() const;
    QPlainTextEdit *prettyView() const { return m_prettyView; }
    QCheckBox *nullSwitch() const { return m_null; }
    QCheckBox *prettySwitch() const { return m_pretty; }
    QLabel *characterCount() const { return m_count; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *revertButton() const { return m_revert; }
    QPushButton *saveButton() const { return m_save; }
    QLabel *nullText() const { return m_nullText; }

    // The same cell of a newer version of the row (a staged insert's values change with
    // every edit); reloads when the cell's value changed.
    void setRow(const ResultRow &row);
    // Whether the editor's value differs from the cell's.
    bool changed() const;
    // The commit action: stages the value when it changed.
    void commitIfChanged();

private:
    // The staged value of a page row's cell when there is one, else its loaded value.
    Cell original() const;
    // The value the text area stands for now: the loaded one with the user's edit.
    QString draft() const;
    void load();
    void loadWhole();
    void save();
    void revert();
    void copy();
    void showState();
    void cellMayHaveChanged();

    QPointer<TabModel> m_tab;
    ResultRow m_row;
    ColumnMeta m_column;
    bool m_editable;
    Cell m_loaded;
    // The text area's raw text as load() left it, to tell an edit from the area's own
    // rendering of the value.
    QString m_shownAtLoad;
    // Only the start of the value is shown; the user has asked for all of it.
    bool m_showsStart = false;
    bool m_wholeAsked = false;
    qsizetype m_startCharacters = 0;

    QCheckBox *m_null;
    QCheckBox *m_pretty;
    QStackedWidget *m_valueArea;
    QLabel *m_nullText;
    QPlainTextEdit *m_prettyView;
    class TextArea;
    TextArea *m_text;
    QLabel *m_count;
    QWidget *m_startNote;
    QLabel *m_startNoteText;
    QPushButton *m_loadWhole;
    QPushButton *m_copy;
    QPushButton *m_revert = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace marlox
