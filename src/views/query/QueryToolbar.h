#pragma once

#include <QWidget>

#include <functional>

class QAction;
class QCheckBox;
class QPushButton;
class QToolButton;

namespace marlox {

class AppModel;
class ElidedLabel;
class FlipRow;
class Spinner;
class TabModel;

// The two-row bar above a query tab's editor: run, cancel and explain, format, save and
// the pad's query-list toggle; the auto-commit box with Commit and Rollback while a
// transaction is open, and what the results pane does not say of the last run.
class QueryToolbar : public QWidget {
    Q_OBJECT

public:
    QueryToolbar(AppModel &app, TabModel *tab, std::function<void()> onToggleQueries, QWidget *parent = nullptr);

    void setQueriesVisible(bool visible);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *buildRunControls();
    QWidget *buildEditControls();
    QWidget *buildTransactionStatus();
    void refresh();
    void fitCommandWords();

    AppModel &m_app;
    TabModel *m_tab;
    std::function<void()> m_onToggleQueries;

    QPushButton *m_run;
    QToolButton *m_runOptions;
    QPushButton *m_cancel;
    Spinner *m_spinner;
    FlipRow *m_commands;
    QPushButton *m_explain;
    QPushButton *m_format;
    QPushButton *m_save;
    QPushButton *m_queries = nullptr;
    QWidget *m_transactionStatus;
    QCheckBox *m_autoCommit;
    QWidget *m_transactionControls;
    ElidedLabel *m_note;
};

} // namespace marlox
