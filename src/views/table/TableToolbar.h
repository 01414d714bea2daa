#pragma once

#include "model/Exporters.h"

#include <QWidget>

class QAction;
class QPushButton;
class QToolButton;

namespace marlox {

class FlipRow;
class TabModel;

// The bar above a table tab's content: the segment switcher and, in the data segment,
// the filter, row and pending-edit controls. Row operations go straight to the tab;
// what belongs to the table tab's own state (the filter bar request, the export and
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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildSegments();
    QPushButton *button(const QString &text, const QString &symbol, const QString &help, const QString &name);
    void refresh();
    void fitRowActions();
    void showRowActionWords(bool words);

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
    FlipRow *m_rowEditControls;
    FlipRow *m_actionsRow;
    FlipRow *m_pendingControls;
};

} // namespace marlox
