#pragma once

#include <QElapsedTimer>
#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QToolButton;

namespace marlox {

class AppModel;
class Spinner;
class TabModel;

// The two-row bar above a query tab's editor: run, cancel and explain, format, save and
// the pad's query-list toggle; the auto-commit box with Commit and Rollback while a
// transaction is open; and the summary of the last run.
class QueryToolbar : public QWidget {
    Q_OBJECT

public:
    QueryToolbar(AppModel &app, TabModel *tab, std::function<void()> onToggleQueries, QWidget *parent = nullptr);

    void setQueriesVisible(bool visible);

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildRunControls();
    QWidget *buildEditControls();
    QWidget *buildTransactionStatus();
    void refresh();

    AppModel &m_app;
    TabModel *m_tab;
    std::function<void()> m_onToggleQueries;

    QPushButton *m_run;
    QToolButton *m_runOptions;
    QPushButton *m_cancel;
    Spinner *m_spinner;
    QPushButton *m_explain;
    QPushButton *m_format;
    QPushButton *m_queries = nullptr;
    QWidget *m_transactionStatus;
    QCheckBox *m_autoCommit;
    QWidget *m_transactionControls;
    QLabel *m_summary;
    bool m_shownRunning = false;
    // Since Run took Cancel's place, or since the last press it swallowed: presses aimed
    // at Cancel that land on Run within the double-click interval of this do nothing.
    QElapsedTimer m_runGuard;
};

} // namespace marlox
