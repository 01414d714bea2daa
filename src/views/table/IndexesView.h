#pragma once

#include <QWidget>

class QLabel;
class QTableWidget;

namespace marlox {

class TabModel;

// A table tab's "indexes" section: one line per index of the table.
class IndexesView : public QWidget {
    Q_OBJECT

public:
    explicit IndexesView(TabModel *tab, QWidget *parent = nullptr);

    QTableWidget *table() const { return m_table; }
    QLabel *emptyText() const { return m_empty; }

private:
    void refresh();

    TabModel *m_tab;
    QTableWidget *m_table;
    QLabel *m_empty;
};

} // namespace marlox
