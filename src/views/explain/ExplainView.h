#pragma once

#include "model/ExplainPlan.h"

#include <QPersistentModelIndex>
#include <QWidget>

#include <functional>

class QCheckBox;
class QLabel;
class QLayout;
class QListView;
class QPlainTextEdit;
class QStackedWidget;

namespace marlox {

class ElidedLabel;
class PlanTreeModel;

// One query plan: the tree of operations with rows, self-time bars and costs, or the
// engine's raw plan text. The plan is fixed for the life of the view; the only state of
// its own is the raw switch, which starts off.
class ExplainView : public QWidget {
    Q_OBJECT
public:
    ExplainView(ExplainPlan plan, std::function<void()> onClose, QWidget *parent = nullptr);

    // The raw text shows when asked for, and always for a plan without a tree.
    bool showsRawText() const;
    QListView *tree() const { return m_tree; }
    QPlainTextEdit *rawText() const { return m_rawText; }
    PlanTreeModel *model() const { return m_model; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *buildHeader();
    void fitHeader();
    void showBody();
    void showSelectableRow(const QModelIndex &current);

    PlanTreeModel *m_model;
    std::function<void()> m_onClose;
    QWidget *m_header = nullptr;
    QLayout *m_titleRow = nullptr;
    ElidedLabel *m_title = nullptr;
    // The planning and execution times the header shows, in the order they give way.
    QList<QLabel *> m_figures;
    QCheckBox *m_raw = nullptr;
    QStackedWidget *m_body = nullptr;
    QListView *m_tree = nullptr;
    QPlainTextEdit *m_rawText = nullptr;
    QPersistentModelIndex m_selectableRow;
};

} // namespace marlox
