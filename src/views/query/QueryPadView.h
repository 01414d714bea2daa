#pragma once

#include "session/TabModel.h"
#include "views/query/QueryTabView.h"

#include <QWidget>

#include <optional>

class QFrame;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QTimer;

namespace marlox {

class AppModel;

// The query pad: a query tab whose text all connections share through the "queryPad"
// setting, with the list of its statements beside it when the window is wide enough
// and in a popover when it is not. A click selects a statement, a double click runs it.
class QueryPadView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWideWidth = 640;

    QueryPadView(AppModel &app, TabModel *tab, QueryTabView::ResultsFactory results = {}, QWidget *parent = nullptr);
    ~QueryPadView() override;

    bool isWide() const { return width() >= kWideWidth; }
    bool sideColumnShown() const;
    bool popoverShown() const;
    QListWidget *statementList() const { return m_list; }
    QueryTabView *queryTab() const { return m_queryTab; }

    // Writes the pad text now if a write is waiting.
    void flush();

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildSideColumn();
    void toggleQueries();
    void hideQueries();
    void rebuildStatements();
    void fillList(QListWidget *list) const;
    void select(const PadStatement &statement);
    std::optional<PadStatement> statementAt(const QListWidgetItem *item) const;
    void refreshLayout();
    void textChanged();

    AppModel &m_app;
    TabModel *m_tab;
    QueryTabView *m_queryTab;
    QWidget *m_divider;
    QWidget *m_side;
    QLabel *m_count;
    QListWidget *m_list;
    QFrame *m_popover;
    QListWidget *m_compactList;
    QList<PadStatement> m_statements;
    std::optional<qint64> m_picked;
    bool m_showQueries = true;
    bool m_showCompactQueries = false;
    bool m_appeared = false;
    QTimer *m_listTimer;
    QTimer *m_writeTimer;
};

} // namespace marlox
