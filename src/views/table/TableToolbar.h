#pragma once

#include "model/Exporters.h"

#include <QWidget>

class QAction;
class QPushButton;
class QToolButton;

namespace marlox {

class TabModel;
class ToolbarRow;

// The bar above a table tab's content: the segment switcher and, in the data segment,
// the filter row (with Discard and Apply at its end while edits are staged) and the row
// actions, each one line of the shared row whatever the width. The first staged edit
// moves nothing: the pending controls' room is kept. Row operations go straight to the
// tab; what belongs to the table tab's own state (the filter bar request, the export and
// import sheets) is handed up through the signals.
class TableToolbar : public QWidget {
    Q_OBJECT

public:
    static const QStringList &segments();
    static QString segmentLabel(const QString &segment);

    explicit TableToolbar(TabModel *tab, QWidget *parent = nullptr);

    // The Filter toggle follows the table tab's request for the filter bar.
    void setFiltersChecked(bool checked);
    QPushButton *filtersToggle() const { return m_filters; }
    // Asks the tab for the apply sheet, staging the cell still being typed first.
    void requestApply();

Q_SIGNALS:
    void filtersToggled(bool on);
    void sqlFilterRequested();
    void exportRequested(Exporters::Format format);
    void importRequested();

private:
    QWidget *buildSegments();
    QPushButton *button(const QString &text, const QString &symbol, const QString &help, const QString &name);
    void refresh();
    // "Apply Changes (N)", or its brief form.
    static QString applyWords(qsizetype staged, bool brief = false);

    TabModel *m_tab;
    QList<QPushButton *> m_segmentButtons;
    QWidget *m_dataRows;
    QPushButton *m_filters;
    QPushButton *m_addRow;
    QPushButton *m_delete;
    QPushButton *m_refresh;
    QPushButton *m_undo;
    QToolButton *m_export;
    QAction *m_import;
    QPushButton *m_discard;
    QPushButton *m_apply;
    ToolbarRow *m_filterRow;
};

} // namespace marlox
