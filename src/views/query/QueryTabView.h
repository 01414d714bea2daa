#pragma once

#include <QWidget>

#include <functional>
#include <memory>

class QSplitter;

namespace marlox {

class AppModel;
class FindBar;
class QueryToolbar;
class SheetPresenter;
class SQLEditor;
class TabModel;

// The screen of one query tab: the toolbar, the SQL editor bound to the tab's text and
// caret, and below it the results pane, which the host supplies. Presents the parameter
// sheet and the destructive-statement dialog while the tab asks for them.
class QueryTabView : public QWidget {
    Q_OBJECT

public:
    // Builds the lower pane for a tab; the query tab shows a placeholder without one.
    using ResultsFactory = std::function<QWidget *(TabModel *tab, QWidget *parent)>;

    QueryTabView(AppModel &app, TabModel *tab, std::function<void()> onToggleQueries = {},
                 ResultsFactory results = {}, QWidget *parent = nullptr);
    ~QueryTabView() override;

    void setQueriesVisible(bool visible);
    TabModel *tab() const { return m_tab; }
    SQLEditor *editor() const { return m_editor; }
    QWidget *resultsPane() const { return m_results; }
    FindBar *findBar() const { return m_findBar; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void pushText();
    void takeEditedText(const QString &text);
    void refreshCompletionLists();
    void refreshEditorSettings();
    void refreshErrorMark();
    void refreshResultsHeight();
    void refreshResultsLeast();
    bool hasResults() const;

    AppModel &m_app;
    TabModel *m_tab;
    QString m_shownSQL;
    QueryToolbar *m_toolbar;
    SQLEditor *m_editor;
    FindBar *m_findBar;
    QWidget *m_results;
    QSplitter *m_split;
    SheetPresenter *m_parameterSheet;
    SheetPresenter *m_unsafeSheet;
};

} // namespace marlox
