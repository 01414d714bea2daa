#pragma once

#include "model/QueryResult.h"
#include "session/TabModel.h"

#include <QPointer>
#include <QWidget>

#include <optional>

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

    // The shown result: a table tab's page, or a query tab's chosen result.
    std::optional<QueryResult> shownResult() const;
    // The one selected row of the shown result, a staged insert built from its values.
    std::optional<ResultRow> shownRow(const QueryResult &result) const;

private:
    void buildInspector();
    void refresh();
    void refreshNow();
    void showPlaceholder(const QString &title);
    void showRowMode(const QueryResult &result, const ResultRow &row, bool editable);
    void showCellMode(const QueryResult &result, const ResultRow &row, bool editable);
    QList<ColumnMeta> fields(const QueryResult &result) const;
    bool isEditable(const ResultRow &row) const;
    void setShowsCell(bool showsCell);

    QPointer<TabModel> m_tab;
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
