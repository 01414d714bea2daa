#pragma once

#include <QPointer>
#include <QUuid>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace marlox {

class DataGridView;
class ResultFooter;
class TabModel;

// The lower half of a query tab: exactly one of the plan, the empty-state hint, or for
// the shown result its error, its grid or chart with the footer, or the statement-done
// screen, with a strip of result chips above when the run gave several results.
class ResultsView : public QWidget {
    Q_OBJECT
public:
    explicit ResultsView(TabModel *tab, QWidget *parent = nullptr);

    // What is shown now, for the tab's screens and tests.
    enum class Screen { plan, empty, error, rows, done };
    Screen screen() const { return m_screen; }
    bool showsChart() const { return m_showChart; }
    void setShowChart(bool chart);
    // The grid of the shown result, when the grid screen shows one.
    DataGridView *grid() const { return m_grid; }
    QWidget *chips() const { return m_chips; }

private:
    void refresh();
    void rebuildChips(qsizetype shown);
    QWidget *buildEmptyState();
    QWidget *buildPlanScreen();
    QWidget *buildErrorScreen(qsizetype shown);
    QWidget *buildDoneScreen(qsizetype shown);
    QWidget *buildRowsScreen(qsizetype shown);
    // The grid or the chart of the rows screen, over its footer.
    void showRowsBody();

    QPointer<TabModel> m_tab;
    QVBoxLayout *m_layout;
    QWidget *m_chips = nullptr;
    QWidget *m_content = nullptr;
    DataGridView *m_grid = nullptr;
    // The rows screen's room, the grid or chart in it and the result they show.
    QWidget *m_rowsRoom = nullptr;
    QWidget *m_rowsBody = nullptr;
    ResultFooter *m_footer = nullptr;
    qsizetype m_rowsResult = 0;
    // The least height of a chart, measured once: the room the grid keeps for it.
    std::optional<int> m_chartLeast;
    Screen m_screen = Screen::empty;
    // The shown content is rebuilt only when what it is built from changes: the rows
    // screen is keyed by its result, the grid or chart in it also by the switch.
    QString m_contentKey;
    bool m_showChart = false;
    // Counts the plans the tab stored: the plan screen is keyed by it.
    qint64 m_planVersion = 0;
};

} // namespace marlox
