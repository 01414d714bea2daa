#pragma once

#include "model/QueryResult.h"
#include "session/TabModel.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <optional>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;

namespace marlox {

class ExactTextArea;

// The inspector's Cell mode: one cell of the row in a large editor, with a NULL switch,
// a pretty view of JSON objects and arrays, a character count and Copy, Revert and Save.
// It stages through the tab and never writes to the database. It reloads itself from
// the cell's staged or loaded value whenever that value changes. Its text area holds any
// value exactly and loads a long one in slices: looking stages nothing, and an edit keeps
// what it did not touch as it was. The count, the pretty view and whether the draft
// differs are worked out beside the window for a long draft, once typing pauses.
class CellEditor : public QWidget {
    Q_OBJECT

public:
    CellEditor(TabModel *tab, ResultRow row, ColumnMeta column, bool editable, QWidget *parent = nullptr);

    ExactTextArea *textArea() const;
    ExactTextArea *prettyView() const { return m_prettyView; }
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
    // Whether the cell may be changed now (not while a row change runs, say): the value
    // and what was typed stay.
    void setEditable(bool editable);
    // Whether the editor's value differs from the cell's.
    bool changed() const;
    // The commit action: stages the value when it changed.
    void commitIfChanged();
    // Whether the count, the pretty view and Save's state all stand for the draft as it
    // is (a long draft is worked out beside the window, after a pause in typing).
    bool isSettled() const;

private:
    // What the editor shows about a draft.
    struct DraftFacts {
        qsizetype characters = 0; // user-perceived
        bool differs = false;     // from the loaded value
        std::optional<QString> pretty;
    };
    static DraftFacts factsOf(const QString &draft, const QString &loaded);

    // The staged value of a page row's cell when there is one, else its loaded value.
    Cell original() const;
    // The value the text area stands for now: the loaded one with the user's edit.
    QString draft() const;
    // changed(), or nothing while a long draft's comparison is still on its way.
    std::optional<bool> changedIfKnown() const;
    void load();
    void draftEdited();
    void workOutFacts();
    void save();
    void revert();
    void copy();
    void showState();
    void cellMayHaveChanged();

    QPointer<TabModel> m_tab;
    ResultRow m_row;
    ColumnMeta m_column;
    bool m_editable = false;
    Cell m_loaded;
    // The facts of the draft as it is; nothing while they are being worked out.
    std::optional<DraftFacts> m_facts;
    quint64 m_factsGeneration = 0;
    QTimer m_typingPause;

    QCheckBox *m_null;
    QCheckBox *m_pretty;
    QStackedWidget *m_valueArea;
    QLabel *m_nullText;
    ExactTextArea *m_prettyView;
    class TextArea;
    TextArea *m_text;
    QLabel *m_count;
    QHBoxLayout *m_buttons;
    QPushButton *m_copy;
    QPushButton *m_revert = nullptr;
    QPushButton *m_save = nullptr;
};

} // namespace marlox
