#pragma once

#include "model/QueryResult.h"
#include "session/TabModel.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

#include <QCoroTask>

class QComboBox;
class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace marlox {

class CellEditor;
class ContentUnavailableView;
class FieldList;
class SegmentedControl;

// The Data page of the inspector column: the one row selected in the tab's grid, field by
// field (Row mode, with a field search) or one field in the cell editor (Cell mode), or
// a placeholder when no single row is selected. Every value shown and every change goes
// through the tab; rows of a query tab, rows staged for deletion and rows of a tab that
// cannot be edited are read-only.
class InspectorView : public QWidget {
    Q_OBJECT

public:
    explicit InspectorView(TabModel *tab, QWidget *parent = nullptr);

    TabModel *tab() const { return m_tab; }
    // What is on screen, for the window's tests and the screenshot tour.
    ContentUnavailableView *placeholder() const;
    SegmentedControl *modeSwitch() const { return m_mode; }
    QLineEdit *fieldSearch() const { return m_search; }
    QToolButton *clearSearchButton() const { return m_clearSearch; }
    FieldList *fieldList() const { return m_list; }
    ContentUnavailableView *noSearchResults() const;
    QComboBox *fieldPicker() const { return m_fieldPicker; }
    CellEditor *cellEditor() const;
    ContentUnavailableView *noCellPlaceholder() const;
    // Whether the selected row, a long one, is still being read out of the page; what
    // shows stays until it is there.
    bool isReadingRow() const { return m_readRow && !m_readRow->row; }

private:
    // A page row holding more than this many bytes is read beside the window.
    static constexpr qsizetype kRowReadInPlace = 1 << 18;

    // The shown result: a table tab's page, or a query tab's chosen result.
    std::optional<QueryResult> shownResult() const;
    // The one selected row of the shown result, a staged insert built from its values;
    // nothing while a long row is being read.
    std::optional<ResultRow> shownRow(const QueryResult &result);
    // Reads the page row at `position` for m_readRow beside the window, and shows it.
    QCoro::Task<void> readRow(ResultRows rows, qsizetype position);

    void buildInspector();
    void refresh();
    void refreshNow();
    void showPlaceholder(const QString &title);
    void showRowMode(const QueryResult &result, const ResultRow &row, bool editable);
    void showCellMode(const QueryResult &result, const ResultRow &row, bool editable);
    QList<ColumnMeta> fields(const QueryResult &result) const;
    bool isEditable(const ResultRow &row) const;
    // Whether the tab's staging waits for a row change of the session or its own apply.
    bool stagingWaits() const;
    void setShowsCell(bool showsCell);

    QPointer<TabModel> m_tab;
    // The selected page row as text, kept while the result and the selection stay: a row
    // of long values is read out of the page once, not at every refresh. No row while it
    // is being read.
    struct ReadRow {
        QUuid resultID;
        qint64 rowID = 0;
        std::optional<ResultRow> row;
    };
    std::optional<ReadRow> m_readRow;
    bool m_showsCell = false;
    QString m_fieldFilter;
    bool m_refreshing = false;
    bool m_refreshAgain = false;

    QStackedWidget *m_pages;
    QWidget *m_placeholder = nullptr;
    QString m_placeholderTitle;
    QWidget *m_inspector;
    SegmentedControl *m_mode;
    QStackedWidget *m_modes;
    // Row mode
    QLineEdit *m_search;
    QToolButton *m_clearSearch;
    QStackedWidget *m_listArea;
    FieldList *m_list;
    QWidget *m_noResults = nullptr;
    QString m_listKey;
    // Cell mode
    QComboBox *m_fieldPicker;
    QVBoxLayout *m_cellColumn;
    QWidget *m_cellBody = nullptr;
    QString m_cellKey;
    QList<ColumnMeta> m_pickerFields;
};

} // namespace marlox
