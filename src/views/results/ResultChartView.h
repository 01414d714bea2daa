#pragma once

#include "model/QueryResult.h"
#include "views/results/ResultChart.h"

#include <QWidget>

class QChart;
class QChartView;
class QComboBox;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace marlox {

// One row-set result as a chart: a text column for the X labels, numeric columns for Y,
// five kinds, and a PNG export.
class ResultChartView : public QWidget {
    Q_OBJECT
public:
    explicit ResultChartView(const QueryResult &result, QWidget *parent = nullptr);

    ResultChart::Kind kind() const { return m_kind; }
    void setKind(ResultChart::Kind kind);
    const ResultChart::Choices &choices() const { return m_choices; }
    void setXColumn(qint64 index);
    void setYColumn(qint64 index, bool on);
    QString yMenuTitle() const;
    // The chart on screen, when a Y column is chosen.
    QChart *chart() const;
    // The same whatever the view shows (the placeholder, a plot, a note on the rows left
    // out): the controls over a plot and a line of names, and a line of the note.
    QSize minimumSizeHint() const override;
    // The least height of any chart view: the room the results pane keeps for a chart.
    static int leastHeight();

    // Asks where to save, then writes the PNG; a failure is shown, not swallowed.
    void exportPNG();
    // Writes the chart as a 2496 by 1496 pixel PNG on white, atomically. The reason on
    // failure.
    std::optional<QString> savePNG(const QString &path) const;

    static constexpr int kImageWidth = 1200;
    static constexpr int kImageHeight = 700;
    static constexpr int kImagePadding = 24;

private:
    void rebuild();
    QChart *buildChart() const;
    static void onDarkPalette(QChart &chart, const QPalette &colours);

    QueryResult m_result;
    ResultChart::Kind m_kind = ResultChart::Kind::bar;
    ResultChart::Choices m_choices;
    QWidget *m_controls;
    QWidget *m_line;
    QComboBox *m_kindPicker;
    QComboBox *m_xPicker;
    QToolButton *m_yMenu;
    QVBoxLayout *m_body;
    QWidget *m_content = nullptr;
    QChartView *m_chartView = nullptr;
    QLabel *m_note; // the rows the chart leaves out, and why
};

} // namespace marlox
