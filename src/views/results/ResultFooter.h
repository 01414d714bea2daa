#pragma once

#include "model/Exporters.h"
#include "model/QueryResult.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace marlox {

class SegmentedControl;
class TabModel;

// The status row under a result's grid or chart: the grid/chart switch, the summary,
// truncation and notices, the selection's statistics or count, and the export menu.
class ResultFooter : public QWidget {
    Q_OBJECT
public:
    ResultFooter(TabModel *tab, const QueryResult &result, bool chart, QWidget *parent = nullptr);

    QString selectionText() const;
    // Shows the switch at the grid or at the chart, as the pane shows them.
    void showChart(bool chart);

Q_SIGNALS:
    void chartToggled(bool chart);

private:
    void refreshSelection();
    void openExport(Exporters::Format format);

    QPointer<TabModel> m_tab;
    QueryResult m_result;
    SegmentedControl *m_switch;
    QLabel *m_selection;
    quint64 m_generation = 0;
};

} // namespace marlox
