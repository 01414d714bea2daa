#pragma once

#include "views/shared/SwapClickGuard.h"

#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QPushButton;
class QToolButton;

namespace marlox {

class AppModel;
class ElidedLabel;
class Spinner;
class TabModel;
class ToolbarRow;

// The two-row bar above a query tab's editor: run, cancel and explain, format, save and
// the pad's query-list toggle; the auto-commit box with Commit and Rollback while a
// transaction is open, and what the results pane does not say of the last run. Each row
// is one line whatever the width (the shared row gives up words instead), so the editor
// under the bar never moves.
class QueryToolbar : public QWidget {
    Q_OBJECT

public:
    QueryToolbar(AppModel &app, TabModel *tab, std::function<void()> onToggleQueries, QWidget *parent = nullptr);

    void setQueriesVisible(bool visible);

private:
    void buildRunControls(ToolbarRow &row);
    void buildEditControls(ToolbarRow &row);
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
    QPushButton *m_save;
    QPushButton *m_queries = nullptr;
    QWidget *m_transactionStatus;
    QCheckBox *m_autoCommit;
    QWidget *m_transactionControls;
    ElidedLabel *m_note;
    // Run and Cancel swap under the pointer: the rest of a burst of clicks is dropped.
    SwapClickGuard m_runPresses;
};

} // namespace marlox
