#pragma once

#include "model/ResultRows.h"
#include "model/Exporters.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <functional>
#include <optional>

class QDialog;
class QStackedWidget;
class QVBoxLayout;

namespace marlox {

class DataGridView;
class ErrorBanner;
class FilterBar;
class LoadingOverlay;
class PagingFooter;
class SheetPresenter;
class TabModel;
class TableToolbar;

// The screen of one open table tab: the toolbar, the tab's error, the selected section
// (the data grid with its filter bar and paging footer, or the structure, indexes or
// DDL) and the export sheet. Everything lasting lives in the tab; this view is built
// afresh whenever the tab becomes the active one and keeps only its own view state.
class TableTabView : public QWidget {
    Q_OBJECT

public:
    // Builds the export sheet of the whole table in one format.
    using ExportSheetFactory = std::function<QDialog *(TabModel &tab, Exporters::Format format, QWidget *parent)>;

    TableTabView(TabModel *tab, ExportSheetFactory exportSheet, QWidget *parent = nullptr);
    ~TableTabView() override;

    TabModel *tab() const { return m_tab; }
    bool showFilters() const { return m_showFilters; }
    const std::optional<Exporters::Format> &exportFormat() const { return m_exportFormat; }
    TableToolbar *toolbar() const { return m_toolbar; }
    FilterBar *filterBar() const { return m_filterBar; }
    DataGridView *grid() const { return m_grid; }
    PagingFooter *footer() const { return m_footer; }
    QSize minimumSizeHint() const override;

    // The toolbar's requests, also reachable for the window's menus.
    void setShowFilters(bool on);
    void requestSQLFilter();
    void requestExport(Exporters::Format format);
    void requestImport();
    // The grid's "Filter:" entries: a condition on the value (NULL: "is NULL").
    void filterByValue(const QString &column, const Cell &value);

private:
    void refreshBanner();
    void refreshSection();
    void refreshGrid();
    void refreshFilterBar();
    void restartSectionTaskIfNeeded();
    QString sectionTaskKey() const;
    bool sectionContentShown() const;
    QWidget *sectionWidget(const QString &segment);

    QPointer<TabModel> m_tab;
    ExportSheetFactory m_exportSheet;
    // View state.
    bool m_showFilters = false;
    bool m_focusRawWhere = false;
    std::optional<Exporters::Format> m_exportFormat;

    QString m_sectionTask;
    bool m_sectionTaskQueued = false;
    QUuid m_sectionLoadID;

    QVBoxLayout *m_stack;
    TableToolbar *m_toolbar;
    ErrorBanner *m_banner = nullptr;
    QStackedWidget *m_sections;
    QWidget *m_loader;
    QWidget *m_dataSection;
    QVBoxLayout *m_dataStack;
    FilterBar *m_filterBar = nullptr;
    QWidget *m_filterDivider;
    QWidget *m_gridArea;
    DataGridView *m_grid = nullptr;
    LoadingOverlay *m_overlay;
    QWidget *m_structure = nullptr;
    QWidget *m_indexes = nullptr;
    QWidget *m_ddl = nullptr;
    QWidget *m_footerArea;
    PagingFooter *m_footer;
    SheetPresenter *m_exportPresenter;
};

} // namespace marlox
