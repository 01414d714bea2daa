#pragma once

#include "model/Exporters.h"
#include "model/QueryResult.h"
#include "views/results/ColumnSort.h"
#include "views/results/DataGridModel.h"
#include "views/results/GridCopy.h"
#include "session/TabModel.h"

#include <QMap>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QModelIndex;

namespace marlox {

class GridCellEditor;
class GridTable;
class TabModel;

// What the owner of a grid decides: the results pane takes the defaults (read-only,
// sorted locally); the table tab makes it editable, hides its row-address column and
// sorts and filters by querying.
struct DataGridOptions {
    bool editable = false;
    QSet<qint64> hiddenColumns;
    // Present when the owner sorts (by a column index and ascending flag).
    std::function<void(qint64, bool)> onSort;
    // Present when the owner can filter by a cell value (a column name and the value).
    std::function<void(const QString &, const Cell &)> onFilter;
};

// The one grid every result and table page is shown in: a table view over the result's
// storage with the tab's selection, staged edits, editing cell, sort, column widths,
// order and visibility, copying and its context menu.
class DataGridView : public QWidget {
    Q_OBJECT
public:
    DataGridView(TabModel *tab, const QueryResult &result, DataGridOptions options = {}, QWidget *parent = nullptr);
    ~DataGridView() override;

    // Shows another result; the grid's sort and column visibility stay.
    void setResult(const QueryResult &result);
    void setEditable(bool editable);
    void setHiddenColumns(const QSet<qint64> &hidden);

    TabModel *tab() const { return m_tab; }
    const QueryResult &result() const { return m_model->result(); }
    const DataGridOptions &options() const { return m_options; }
    DataGridModel *model() const { return m_model; }
    GridTable *table() const { return m_table; }
    const QList<ColumnMeta> &visibleColumns() const { return m_model->visibleColumns(); }

    const std::optional<ColumnSort> &sortOrder() const { return m_sort; }
    // Automatic widths by column name (saved widths are applied over them).
    const QMap<QString, int> &columnWidths() const { return m_autoWidths; }
    // Column names the user hid through the header menu.
    const QSet<QString> &hiddenNames() const { return m_hiddenNames; }

    // The minimum width at which a header shows its title.
    static int headerWidth(const QString &title);

    // The clipboard text of the current selection, built here and now.
    QString copyText() const;
    // Puts the copy on the clipboard; a big selection is built off the GUI thread and
    // lands only if the selection and result are still the same.
    void copy();
    // The selected rows in an export format with its header, put on the clipboard as
    // copy() does; INSERT targets the tab's table in the connection's literal rules.
    void copyAs(Exporters::Format format);
    // The context menu for the current selection and clicked column.
    QMenu *createContextMenu(QWidget *parent);

    // Starts editing the clicked cell of the single selected row (double-click).
    void editSelected();
    // Starts editing the keyboard's current cell (Return, F2): the column the arrow keys
    // reached, in the single selected row.
    void editCurrentCell();
    // Starts editing the current cell with `text` in place of its value, as typing on a
    // spreadsheet cell does; false when no editing started.
    bool typeIntoCurrentCell(const QString &text);
    // Opens the foreign-key picker on the current cell; false when its column has no key.
    bool pickCurrentCell();
    // Records the clicked column: hovered and selected column of the tab; none clears.
    void recordClickedColumn(std::optional<qint64> columnIndex);

Q_SIGNALS:
    // The local sort of a large result finished (or a small one was applied).
    void sortApplied();
    // The clipboard received a copy.
    void copied();

private:
    GridCopySnapshot copySnapshot() const;
    void copyRendered(std::function<QString(const GridCopySnapshot &)> render);
    void applyInputs();
    void restoreLayout();
    void applyColumnLayout();
    void computeAutoWidths();
    void applyWidths();
    void widenForStagedValues();
    void applyRowHeight(int points);
    void applyRowNumbers();
    void applyHiddenColumns();
    void applySortIndicator();
    void startLocalSort();
    void syncSelectionFromTab();
    void syncSelectionToTab();
    void syncEditor();
    GridCellEditor *editor() const;
    // After Return staged an edit: the cell below in the same column becomes current.
    void moveDown(const CellAddress &edited);
    void onHeaderSortChanged(int section, Qt::SortOrder order);
    void onSectionMoved();
    void flushResizedWidths();
    void toggleColumn(const QString &name);
    void showHeaderMenu(const QPoint &position);
    void showRowNumberMenu(const QPoint &position);
    void storeCustomization();
    bool loadCustomization();

    QPointer<TabModel> m_tab;
    DataGridOptions m_options;
    DataGridModel *m_model = nullptr;
    GridTable *m_table = nullptr;

    std::optional<ColumnSort> m_sort;
    QSet<QString> m_hiddenNames;
    QMap<QString, int> m_autoWidths;
    QUuid m_widthsFor; // the result the automatic widths were measured on

    // Set while the grid applies its inputs to the table, whose notifications then are
    // not the user's and must not reach the models.
    bool m_updating = false;
    bool m_resizedByUser = false;
    QPersistentModelIndex m_editorIndex;

    std::shared_ptr<std::atomic<bool>> m_sortCancel;
    quint64 m_sortGeneration = 0;
    quint64 m_copyGeneration = 0;
    // Counts selection changes, so a late copy can tell it is stale without comparing sets.
    quint64 m_selectionGeneration = 0;
};

} // namespace marlox
